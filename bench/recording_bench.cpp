// The recorder on real frames: plasma's whole pictures with a colour table each, and
// trails' changed rectangles, written to /dev/null at the pace they were shown.
#include <benchmark/benchmark.h>

#include "plasma/plasma.h"
#include "outputs/gif_recorder.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {


// Records all the pictures once per iteration; reports the time per picture shown.
void RecordPictures(benchmark::State& state, const std::vector<ShownPicture>& shown) {
  for (auto _ : state) {
    std::string error;
    auto file = OutputFile::Open("/dev/null", &error);
    GifRecorder recorder(*file);
    for (const ShownPicture& picture : shown)
      recorder.Add(picture.time, picture.AsPicture());
    benchmark::DoNotOptimize(recorder.Finish(shown.back().time + kMinFrameGap));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shown.size()));
}

void BM_RecordPlasma(benchmark::State& state) {
  static const auto shown = PicturesOfRun({.steps = 129}, [](Vga& vga) { RunPlasma(vga); });
  RecordPictures(state, shown);
}
BENCHMARK(BM_RecordPlasma)->Unit(benchmark::kMillisecond);

void BM_RecordTrails(benchmark::State& state) {
  static const auto shown = PicturesOfRun({.steps = 10001, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 99); });
  RecordPictures(state, shown);
}
BENCHMARK(BM_RecordTrails)->Unit(benchmark::kMillisecond);

}  // namespace
