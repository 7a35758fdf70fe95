// The trails' costs: a headless unpaced run on either path against the bare iteration it is made of.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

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

// The fast iteration alone on one long run (seed 2026), its sines one at a time (/0) or four
// iterations' at once (/1, where the processor has it), with how often a coordinate falls back
// to extended precision.
void FastIterations(benchmark::State& state) {
  const auto width = static_cast<SineWidth>(state.range(0));
  if (width == SineWidth::Four && WidestSines() != SineWidth::Four) {
    state.SkipWithError("no four-wide sines in this build or on this processor");
    return;
  }
  StartNumericEnvironment();
  SimulatedClock clock;
  NoneBackend backend;
  RefreshLoop loop(clock, backend);
  Vga vga(loop);
  Trails trails;
  StartTrails(trails, vga, 2026);
  FastIteration iteration(trails, width);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kIterations; ++i) iteration(trails, vga);
  }
  const auto iterations = static_cast<double>(kIterations * state.iterations());
  state.counters["iterations/s"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate);
  state.counters["fallbacks/iteration"] = static_cast<double>(iteration.Fallbacks()) / iterations;
  state.counters["fallbacks"] = static_cast<double>(iteration.Fallbacks());
  state.SetLabel(width == SineWidth::Four ? "four at once" : "one at a time");
}
BENCHMARK(FastIterations)
    ->Arg(static_cast<int>(SineWidth::One))
    ->Arg(static_cast<int>(SineWidth::Four))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

#if defined(TRAILS_FOUR_WIDE)
// The largest error in double ulps of the four-wide sine and cosine against the extended ones, on
// trails phases: Real6 values of 40 bits, uniform up to 2^24 and with exponents up to 2^40.
// The error of the extended functions themselves, 2^-10 of a double ulp at most, is ignored.
void FourWideSineUlps(benchmark::State& state) {
  StartNumericEnvironment();
  if (WidestSines() != SineWidth::Four) {
    state.SkipWithError("no four-wide sines on this processor");
    return;
  }
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> uniform(0, 0x1p24), unit(0.5, 1);
  const auto ulps = [](double value, Real reference) {
    const double ulp = std::ldexp(1.0, std::ilogb(static_cast<double>(reference)) - 52);
    return std::fabs(static_cast<double>((Real(value) - reference) / Real(ulp)));
  };
  double sineUlps = 0, cosineUlps = 0;
  uint64_t count = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100'000; ++i) {
      double phases[4], sines[4], cosines[4];
      for (double& phase : phases) {
        const double value = random() % 2 ? uniform(random) : std::ldexp(unit(random), static_cast<int>(random() % 41));
        phase = Real6ToDouble(Real6(Real(value)));
      }
      SinCosFourWide(phases, sines, cosines);
      for (int k = 0; k < 4; ++k) {
        sineUlps = std::max(sineUlps, ulps(sines[k], Sin(Real(phases[k]))));
        cosineUlps = std::max(cosineUlps, ulps(cosines[k], Cos(Real(phases[k]))));
      }
      count += 4;
    }
  }
  state.counters["sin ulps"] = sineUlps;
  state.counters["cos ulps"] = cosineUlps;
  state.counters["arguments"] = static_cast<double>(count);
}
BENCHMARK(FourWideSineUlps)->Unit(benchmark::kMillisecond)->Iterations(40);
#endif

}  // namespace
