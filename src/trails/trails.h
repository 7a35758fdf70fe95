// The trails: an 11 x 11 additive brush wandering on products of sines and cosines.
#pragma once

#include <cstdint>
#include <optional>

#include "numeric/numeric.h"
#include "adapter/vga.h"

// The arithmetic the brush's path is computed in; both give the extended results to the byte.
// Double: in double, falling back to extended where a rounding could differ (fast_path.h).
enum class PathArithmetic { Double, Extended };

struct Trails {
  RandomGenerator random;
  int16_t BrushX = 0;  // column of the brush centre
  int16_t BrushY = 0;  // row of the brush centre
  Real6 Phase1, Phase2, Phase3, Phase4;  // radians, growing without wrapping
  Real6 Speed1, Speed2, Speed3, Speed4;  // per-iteration increments, k / 1500 for k in 0-99
  double FrameCount = 0;                 // iterations since the last reconfiguration
  int16_t AmpX = 0;                      // horizontal amplitude in pixels, 0-149
  int16_t AmpY = 0;                      // vertical amplitude in pixels, 0-89
};

// A pixel is raised by the brush up to this value and never beyond.
constexpr uint8_t kBrushCeiling = 249;

// Clears the screen (mode 13h) and loads a ramp from black through a random colour to white.
void BuildRampPalette(Trails& trails, Vga& vga);
// Raises the 121 pixels under the brush by one, up to 249.
void DrawBrush(const Trails& trails, Vga& vga);
// New speeds, amplitudes and colour on a cleared screen; the phases carry on.
void Reconfigure(Trails& trails, Vga& vga);
// The brush centre's column, AmpX x cos(Phase3) x sin(Phase1) + 160 rounded, in extended precision.
int16_t BrushColumn(const Trails& trails);
// The brush centre's row, AmpY x sin(Phase4) x cos(Phase2) + 100 rounded, in extended precision.
int16_t BrushRow(const Trails& trails);
// Counts the iteration and reconfigures once the count passes 10000; true when it reconfigured.
bool CountAndReconfigure(Trails& trails, Vga& vga);
// One pass of the main loop in extended precision, the reference: advance the phases, move and
// draw the brush, count, reconfigure.
void TrailsIteration(Trails& trails, Vga& vga);
// Seeds (from the clock unless given), sets the count so the first iteration reconfigures, and
// loads the first palette.
void StartTrails(Trails& trails, Vga& vga, std::optional<uint32_t> seed);
// The program: start, then iterations in the chosen arithmetic until a key.
[[noreturn]] void RunTrails(Vga& vga, std::optional<uint32_t> seed,
                            PathArithmetic arithmetic = PathArithmetic::Double);

constexpr const char* kTrailsClosingLine = "Trails: glowing brush trails on paths of sines and cosines.";
