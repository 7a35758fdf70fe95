/*
 * Computes the trails in extended precision and runs the loop that chooses between that path and
 * the double one. Starting seeds the generator and loads a palette; each iteration then advances
 * the phases, derives the brush centre from them, raises the pixels and counts towards the next
 * reconfiguration. All state sits in one Trails, and the order of its random draws decides the
 * pictures a seed gives.
 */
#include "trails/trails.h"

#include "trails/fast_path.h"

void BuildRampPalette(Trails& trails, Vga& vga) {
  vga.SetVideoMode(kGraphicsMode);
  int16_t red, green, blue;
  // Drawn again when all three are 0, as the ramp's lower half would then stay black.
  do {
    red = static_cast<int16_t>(trails.random.RandomBelow(2));
    green = static_cast<int16_t>(trails.random.RandomBelow(2));
    blue = static_cast<int16_t>(trails.random.RandomBelow(2));
  } while (red + green + blue == 0);
  const auto high = [](int16_t channel, int16_t level) { return channel > 0 ? 63 : level; };
  for (int16_t i = 0; i <= 126; ++i) {
    const auto level = static_cast<int16_t>(RoundEven(static_cast<Real>(i) / 2.0f));
    vga.SetDacEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(level * red), static_cast<uint8_t>(level * green),
                    static_cast<uint8_t>(level * blue));
    // Entry 126 is written by both halves, here at i = 0 and above at i = 126, with the same full
    // colour.
    vga.SetDacEntry(static_cast<uint8_t>(i + 126), static_cast<uint8_t>(high(red, level)),
                    static_cast<uint8_t>(high(green, level)), static_cast<uint8_t>(high(blue, level)));
  }
}

void DrawBrush(const Trails& trails, Vga& vga) {
  for (int16_t dy = 0; dy <= 10; ++dy) {
    for (int16_t dx = 0; dx <= 10; ++dx) {
      // With AmpX up to 149 and AmpY up to 89 the largest offset is 194 x 320 + 314 = 62394, which
      // fits uint16_t.
      const auto offset = static_cast<uint16_t>((dy - 5 + trails.BrushY) * 320 + (dx - 5 + trails.BrushX));
      if (vga.FrameBuffer[offset] < kBrushCeiling) ++vga.FrameBuffer[offset];
    }
  }
}

void Reconfigure(Trails& trails, Vga& vga) {
  trails.Speed1 = static_cast<Real>(trails.random.RandomBelow(100)) / 1500.0f;
  trails.Speed2 = static_cast<Real>(trails.random.RandomBelow(100)) / 1500.0f;
  trails.Speed3 = static_cast<Real>(trails.random.RandomBelow(100)) / 1500.0f;
  trails.Speed4 = static_cast<Real>(trails.random.RandomBelow(100)) / 1500.0f;
  trails.FrameCount = 0.0;
  trails.AmpX = static_cast<int16_t>(trails.random.RandomBelow(150));
  trails.AmpY = static_cast<int16_t>(trails.random.RandomBelow(90));
  BuildRampPalette(trails, vga);
}

int16_t BrushColumn(const Trails& trails) {
  return static_cast<int16_t>(
      RoundEven(trails.AmpX * Cos(trails.Phase3.Load()) * Sin(trails.Phase1.Load()) + 160.0f));
}

int16_t BrushRow(const Trails& trails) {
  return static_cast<int16_t>(
      RoundEven(trails.AmpY * Sin(trails.Phase4.Load()) * Cos(trails.Phase2.Load()) + 100.0f));
}

bool CountAndReconfigure(Trails& trails, Vga& vga) {
  // From 0, the 10001st iteration is the first to pass 10000 and reconfigure.
  trails.FrameCount = trails.FrameCount + 1.0;
  if (trails.FrameCount <= 10000.0) return false;
  Reconfigure(trails, vga);
  return true;
}

void TrailsIteration(Trails& trails, Vga& vga) {
  trails.Phase1 = trails.Phase1 + trails.Speed1;
  trails.Phase2 = trails.Phase2 + trails.Speed2;
  trails.Phase3 = trails.Phase3 + trails.Speed3;
  trails.Phase4 = trails.Phase4 + trails.Speed4;
  trails.BrushX = BrushColumn(trails);
  trails.BrushY = BrushRow(trails);
  DrawBrush(trails, vga);
  CountAndReconfigure(trails, vga);
}

void StartTrails(Trails& trails, Vga& vga, std::optional<uint32_t> seed) {
  if (seed) {
    trails.random.RandSeed = *seed;
  } else {
    trails.random.SeedFromClock();
  }
  trails.FrameCount = 10000.0;
  BuildRampPalette(trails, vga);
}

void RunTrails(Vga& vga, std::optional<uint32_t> seed, PathArithmetic arithmetic) {
  Trails trails;
  StartTrails(trails, vga, seed);
  FastIteration fastIteration(trails);
  const auto iteration = [&] {
    if (arithmetic == PathArithmetic::Extended) {
      TrailsIteration(trails, vga);
    } else {
      fastIteration(trails, vga);
    }
  };
  // The key is tested after the iteration, so one runs even if a key is already waiting.
  do {
    iteration();
  } while (!vga.KeyWaiting());
  // SignOff must not return, since RunTrails is declared [[noreturn]].
  vga.SignOff(kTrailsClosingLine);
}
