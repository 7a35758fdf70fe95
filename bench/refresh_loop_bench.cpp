// The refresh loop's cost a pass: an effect's main loop that does nothing but ask KeyWaiting,
// unpaced, on the simulated clock of a headless run and on the machine's clock.
#include <benchmark/benchmark.h>

#include "adapter/adapter.h"
#include "displays/none/none_backend.h"

namespace {

constexpr uint64_t kPasses = 10'000'000;

template <typename ClockType>
void EmptyPasses(benchmark::State& state) {
  for (auto _ : state) {
    ClockType clock;
    NoneBackend backend;
    Adapter adapter(clock, backend, {.steps = kPasses});
    adapter.vga.SetVideoMode(kGraphicsMode);
    while (!adapter.vga.KeyWaiting()) {
    }
    benchmark::DoNotOptimize(adapter.loop.Passes());
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(kPasses * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EmptyPasses<SimulatedClock>)->Name("EmptyPasses/simulated clock")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyPasses<RealClock>)->Name("EmptyPasses/real clock")->Unit(benchmark::kMillisecond);

}  // namespace
