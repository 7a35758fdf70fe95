// The plasma's costs: its field against the bare sine and square-root loop, and a
// headless run of 1000 frames on the simulated clock.
#include <benchmark/benchmark.h>

#include <cmath>

#include "plasma/plasma.h"
#include "displays/none/none_backend.h"

namespace {

// 64 000 extended sines and square roots with nothing else: the floor for the field.
void BareSineSqrtLoop(benchmark::State& state) {
  StartNumericEnvironment();
  for (auto _ : state) {
    Real sum = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) sum += Sin(y * Real(0.0174) * Sqrt(static_cast<Real>(x + y)));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BareSineSqrtLoop)->Unit(benchmark::kMillisecond);

void PlasmaField(benchmark::State& state) {
  StartNumericEnvironment();
  SimulatedClock clock;
  NoneBackend backend;
  RefreshLoop loop(clock, backend);
  Vga vga(loop);
  for (auto _ : state) {
    Plasma plasma;
    SetUpPlasma(plasma, vga);
    benchmark::DoNotOptimize(vga.FrameBuffer.data());
  }
}
BENCHMARK(PlasmaField)->Unit(benchmark::kMillisecond);

// A whole headless run: field plus 1000 frames, as plasma --display=none --steps=1000.
void HeadlessThousandFrames(benchmark::State& state) {
  StartNumericEnvironment();
  for (auto _ : state) {
    SimulatedClock clock;
    NoneBackend backend;
    RefreshLoop loop(clock, backend, {.steps = 1000});
    Vga vga(loop);
    try {
      RunPlasma(vga);
    } catch (const SignedOff&) {
    }
  }
}
BENCHMARK(HeadlessThousandFrames)->Unit(benchmark::kMillisecond);

}  // namespace
