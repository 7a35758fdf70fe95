// The plasma: a still sine field set in motion by rotating a blue ramp through the palette.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/numeric.h"
#include "adapter/vga.h"

struct Plasma {
  std::array<uint8_t, 128> Wave{};  // triangle wave 0..63, 63..0
  Real6 Angle;
  Real6 Scale;  // radians per unit of the field's sine argument
  int16_t CycleStart = 0;
  int16_t ReadPos = 0;
};

// 3.14 / 180 as an extended constant (exponent 3FF9h, significand 8EE7A6CC584AA363h).
constexpr Real kDegreesToRadians = ExtendedConstant(0x3FF9, 0x8EE7A6CC584AA363);

// Fills Wave, sets Angle and Scale, and draws the field with the palette dark.
void SetUpPlasma(Plasma& plasma, Vga& vga);
// One frame: pause, retrace, load 64 DAC entries from Wave at CycleStart, advance it.
void ShowPlasmaFrame(Plasma& plasma, Vga& vga);
// The program: set-up, then frames until a key is waiting, then sign-off.
[[noreturn]] void RunPlasma(Vga& vga);

constexpr const char* kPlasmaClosingLine = "Plasma: a still sine field set in motion by palette rotation.";
