// The recorder on real frames: plasma's whole pictures with a colour table each, and
// trails' changed rectangles, written to /dev/null at the pace they were shown.
#include <benchmark/benchmark.h>

#include "plasma/plasma.h"
#include "screen/recording/gif_recorder.h"
#include "support/recording_backend.h"
#include "trails/trails.h"

namespace {

// The pictures an effect presents in a run of the given steps.
template <typename Run>
std::vector<ShownPicture> Record(uint32_t passesPerSecond, uint64_t steps, Run run) {
  StartNumericEnvironment();
  SimulatedClock clock;
  RecordingBackend backend(clock);
  Vga vga(clock, backend, {steps, passesPerSecond});
  try {
    run(vga);
  } catch (const SignedOff&) {
  }
  return std::move(backend.shown);
}

// Records all the pictures once per iteration; reports the time per picture shown.
void RecordPictures(benchmark::State& state, const std::vector<ShownPicture>& shown) {
  for (auto _ : state) {
    std::string error;
    auto file = OutputFile::Open("/dev/null", &error);
    GifRecorder recorder(*file);
    for (const ShownPicture& picture : shown)
      recorder.Add(picture.time, {picture.pixels.data(), picture.palette, picture.changedPixels, picture.paletteChanged});
    benchmark::DoNotOptimize(recorder.Finish(shown.back().time + kMinFrameGap));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shown.size()));
}

void BM_RecordPlasma(benchmark::State& state) {
  static const auto shown = Record(0, 129, [](Vga& vga) { RunPlasma(vga); });
  RecordPictures(state, shown);
}
BENCHMARK(BM_RecordPlasma)->Unit(benchmark::kMillisecond);

void BM_RecordTrails(benchmark::State& state) {
  static const auto shown = Record(2500, 10001, [](Vga& vga) { RunTrails(vga, 99); });
  RecordPictures(state, shown);
}
BENCHMARK(BM_RecordTrails)->Unit(benchmark::kMillisecond);

}  // namespace
