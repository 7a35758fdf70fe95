// The extended operations one at a time: the software type, and on x86 the x87 beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/numeric.h"

namespace {

constexpr int kOperands = 1024;

// Operands like the effects': plasma's sine arguments (0-80) and trails' phases (up to 2^24).
template <typename Number>
std::vector<Number> Operands(double largest) {
  // The fixed seed repeats the same doubles on every run and for every Number, so the software and
  // x87 timings compare on equal values.
  std::mt19937_64 random(3);
  // The lower bound above zero keeps divisors nonzero and square-root arguments positive.
  std::uniform_real_distribution<double> value(0.001, largest);
  std::vector<Number> operands;
  for (int i = 0; i < kOperands; ++i) operands.push_back(Number(value(random)));
  return operands;
}

// Operation is a template parameter, so each lambda can be inlined into the loop instead of adding
// an indirect call to the time.
template <typename Number, typename Operation>
void Run(benchmark::State& state, double largest, Operation operation) {
  StartNumericEnvironment();
  // Made before the timed loop, so drawing and converting the operands is not measured.
  const std::vector<Number> a = Operands<Number>(largest), b = Operands<Number>(largest);
  for (auto _ : state) {
    // Without DoNotOptimize the unused results would let the compiler drop the work. No result
    // feeds the next operation, so they may overlap in the processor.
    for (int i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(operation(a[i], b[i]));
  }
  // An iteration is 1024 operations: 10240 ns an iteration means 10 ns each.
  state.SetItemsProcessed(state.iterations() * kOperands);
}

void SoftAdd(benchmark::State& s) { Run<SoftExtended>(s, 80, [](auto x, auto y) { return x + y; }); }
void SoftMultiply(benchmark::State& s) { Run<SoftExtended>(s, 80, [](auto x, auto y) { return x * y; }); }
void SoftDivide(benchmark::State& s) { Run<SoftExtended>(s, 80, [](auto x, auto y) { return x / y; }); }
// The unnamed second parameter lets a one-operand function fit Run's two-operand call.
void SoftSqrt(benchmark::State& s) { Run<SoftExtended>(s, 80, [](auto x, auto) { return Sqrt(x); }); }
void SoftSinPlasma(benchmark::State& s) { Run<SoftExtended>(s, 80, [](auto x, auto) { return Sin(x); }); }
// 0x1p24 is 16777216, about 2.7 million turns of the circle against about 13 for 80, so argument
// reduction is exercised far harder.
void SoftCosPhases(benchmark::State& s) { Run<SoftExtended>(s, 0x1p24, [](auto x, auto) { return Cos(x); }); }
BENCHMARK(SoftAdd);
BENCHMARK(SoftMultiply);
BENCHMARK(SoftDivide);
BENCHMARK(SoftSqrt);
BENCHMARK(SoftSinPlasma);
BENCHMARK(SoftCosPhases);

#if defined(__x86_64__) || defined(__i386__)
void X87Add(benchmark::State& s) { Run<long double>(s, 80, [](auto x, auto y) { return x + y; }); }
void X87Multiply(benchmark::State& s) { Run<long double>(s, 80, [](auto x, auto y) { return x * y; }); }
void X87Divide(benchmark::State& s) { Run<long double>(s, 80, [](auto x, auto y) { return x / y; }); }
// With a long double argument, std::sqrt resolves to its long double overload, as do sin and cos
// below.
void X87Sqrt(benchmark::State& s) { Run<long double>(s, 80, [](auto x, auto) { return std::sqrt(x); }); }
void X87SinPlasma(benchmark::State& s) { Run<long double>(s, 80, [](auto x, auto) { return std::sin(x); }); }
void X87CosPhases(benchmark::State& s) { Run<long double>(s, 0x1p24, [](auto x, auto) { return std::cos(x); }); }
BENCHMARK(X87Add);
BENCHMARK(X87Multiply);
BENCHMARK(X87Divide);
BENCHMARK(X87Sqrt);
BENCHMARK(X87SinPlasma);
BENCHMARK(X87CosPhases);
#endif

}  // namespace
