// The window's drawing of one plasma frame: scaling the whole picture against recolouring
// it from the map (every row, or each run of equal rows once), at the default window and at
// full screen on a 1920 x 1080 and a 3840 x 2160 display.
#include <benchmark/benchmark.h>

#include <vector>

#include "plasma/plasma.h"
#include "displays/none/none_backend.h"
#include "displays/window_drawing/scaler.h"

namespace {

struct PlasmaPicture {
  SimulatedClock clock;
  NoneBackend backend;
  RefreshLoop loop{clock, backend};
  Vga vga{loop};
  uint32_t colours[256];
  PlasmaPicture() {
    StartNumericEnvironment();
    Plasma plasma;
    SetUpPlasma(plasma, vga);
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 0x010101;
  }
};

const Rect kSizes[] = {{0, 0, 960, 720}, {240, 0, 1440, 1080}, {480, 0, 2880, 2160}};

void ScaleWholePicture(benchmark::State& state) {
  static PlasmaPicture picture;
  const Rect rect = kSizes[state.range(0)];
  const ScalePlan plan = MakeScalePlan(Filter::Sharp, rect);
  std::vector<uint32_t> dest(static_cast<size_t>(rect.x * 2 + rect.width) * rect.height);
  for (auto _ : state) {
    ScalePicture({picture.vga.FrameBuffer.data(), {}, kWholeScreen, true}, picture.colours, plan, dest.data(),
                 rect.x * 2 + rect.width, rect);
    benchmark::DoNotOptimize(dest.data());
  }
}
BENCHMARK(ScaleWholePicture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A palette change drawn from the map: every row (distinct:0), or each run of equal rows
// written once (distinct:1, a display that repeats rows: what a full-screen window draws for
// each plasma step).
void RecolourFromMap(benchmark::State& state) {
  static PlasmaPicture picture;
  const Rect rect = kSizes[state.range(0)];
  const bool distinct = state.range(1) != 0;
  const ScalePlan plan = MakeScalePlan(Filter::Sharp, rect);
  std::vector<uint32_t> dest(static_cast<size_t>(rect.x * 2 + rect.width) * rect.height);
  RecolourMap map;
  map.Build(picture.vga.FrameBuffer.data(), plan);
  std::vector<Span> repeats;
  for (auto _ : state) {
    if (distinct) {
      map.DrawDistinctRows(picture.colours, plan, dest.data(), rect.x * 2 + rect.width, repeats);
    } else {
      map.Draw(picture.colours, plan, dest.data(), rect.x * 2 + rect.width);
    }
    benchmark::DoNotOptimize(dest.data());
  }
}
BENCHMARK(RecolourFromMap)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"size", "distinct"})->Unit(benchmark::kMicrosecond);

}  // namespace
