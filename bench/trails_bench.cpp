// The trails' costs: a headless unpaced run on either path against the bare iteration it is made of.
#include <benchmark/benchmark.h>

#include <cmath>

#include "displays/none/none_backend.h"
#include "trails/fast_path.h"

namespace {

constexpr uint64_t kIterations = 200'000;

// Phase sums with Real6 stores, the two products of sines and cosines, two roundings and
// the 121-pixel brush, on plain locals: the floor for an iteration.
void BareIteration(benchmark::State& state) {
  StartNumericEnvironment();
  static uint8_t pixels[65536];
  Real6 phase1, phase2, phase3, phase4;
  const Real6 speed1 = Real(31) / Real(1500), speed2 = Real(67) / Real(1500), speed3 = Real(13) / Real(1500),
              speed4 = Real(88) / Real(1500);
  const int16_t ampX = 140, ampY = 80;
  for (auto _ : state) {
    for (uint64_t i = 0; i < kIterations; ++i) {
      phase1 = phase1 + speed1;
      phase2 = phase2 + speed2;
      phase3 = phase3 + speed3;
      phase4 = phase4 + speed4;
      const auto x = static_cast<int16_t>(RoundEven(ampX * Cos(phase3.Load()) * Sin(phase1.Load()) + 160.0f));
      const auto y = static_cast<int16_t>(RoundEven(ampY * Sin(phase4.Load()) * Cos(phase2.Load()) + 100.0f));
      for (int dy = 0; dy <= 10; ++dy) {
        for (int dx = 0; dx <= 10; ++dx) {
          const auto offset = static_cast<uint16_t>((dy - 5 + y) * 320 + (dx - 5 + x));
          if (pixels[offset] < 249) ++pixels[offset];
        }
      }
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(kIterations * state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BareIteration)->Unit(benchmark::kMillisecond);

// trails --display=none --speed=max --steps=200000 --exact-path=fast|extended, in process.
void HeadlessUnpacedRun(benchmark::State& state) {
  StartNumericEnvironment();
  const auto arithmetic = static_cast<PathArithmetic>(state.range(0));
  for (auto _ : state) {
    SimulatedClock clock;
    NoneBackend backend;
    RefreshLoop loop(clock, backend, {.steps = kIterations, .passesPerSecond = 0});
    Vga vga(loop);
    try {
      RunTrails(vga, 2026, arithmetic);
    } catch (const SignedOff&) {
    }
  }
  state.SetLabel(arithmetic == PathArithmetic::Double ? "fast" : "extended");
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(kIterations * state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(HeadlessUnpacedRun)
    ->Arg(static_cast<int>(PathArithmetic::Double))
    ->Arg(static_cast<int>(PathArithmetic::Extended))
    ->Unit(benchmark::kMillisecond);

// The fast iteration alone on one long run (seed 2026), with how often a coordinate falls back
// to extended precision.
void FastIterations(benchmark::State& state) {
  StartNumericEnvironment();
  SimulatedClock clock;
  NoneBackend backend;
  RefreshLoop loop(clock, backend);
  Vga vga(loop);
  Trails trails;
  StartTrails(trails, vga, 2026);
  FastIteration iteration(trails);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kIterations; ++i) iteration(trails, vga);
  }
  const auto iterations = static_cast<double>(kIterations * state.iterations());
  state.counters["iterations/s"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate);
  state.counters["fallbacks/iteration"] = static_cast<double>(iteration.Fallbacks()) / iterations;
  state.counters["fallbacks"] = static_cast<double>(iteration.Fallbacks());
}
BENCHMARK(FastIterations)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
