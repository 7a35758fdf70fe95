/*
 * Draws a sine field into the frame buffer once, then animates it without touching the pixels
 * again: each frame reloads DAC entries 0 to 63 from a 128-step triangle wave, starting one step
 * further on.
 */
#include "plasma/plasma.h"

void SetUpPlasma(Plasma& plasma, Vga& vga) {
  for (int i = 0; i <= 63; ++i) {
    plasma.Wave[i] = static_cast<uint8_t>(i);
    plasma.Wave[i + 64] = static_cast<uint8_t>(63 - i);
  }
  plasma.Angle = Real(1.0f);
  vga.SetVideoMode(kGraphicsMode);
  for (int i = 0; i <= 128; ++i) vga.SetDacEntry(static_cast<uint8_t>(i), 0, 0, 0);
  plasma.Scale = plasma.Angle * kDegreesToRadians;
  for (int16_t y = 0; y <= 199; ++y) {
    for (int16_t x = 0; x <= 319; ++x) {
      const Real a = y * plasma.Scale;
      const Real b = Sqrt(static_cast<Real>(x + y));
      // The result lies in 0 to 62, within the 64 DAC entries that ShowPlasmaFrame reloads.
      const Real v = Sin(a * b) * 31.0f + 31.0f;
      vga.FrameBuffer[static_cast<uint16_t>(y * 320 + x)] = static_cast<uint8_t>(RoundEven(v));
    }
  }
  plasma.CycleStart = 0;
}

void ShowPlasmaFrame(Plasma& plasma, Vga& vga) {
  vga.PauseMs(50);
  vga.WaitRetrace();
  plasma.ReadPos = plasma.CycleStart;
  for (int i = 0; i <= 63; ++i) {
    vga.SetDacEntry(static_cast<uint8_t>(i), 0, 0, plasma.Wave[plasma.ReadPos]);
    ++plasma.ReadPos;
    // A frame that starts at 100 reads 100 to 127, then 0 to 35.
    if (plasma.ReadPos > 127) plasma.ReadPos = 0;
  }
  ++plasma.CycleStart;
  if (plasma.CycleStart > 127) plasma.CycleStart = 0;
}

void RunPlasma(Vga& vga) {
  Plasma plasma;
  SetUpPlasma(plasma, vga);
  do {
    ShowPlasmaFrame(plasma, vga);
  } while (!vga.KeyWaiting());
  vga.SignOff(kPlasmaClosingLine);
}
