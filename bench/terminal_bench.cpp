// The terminal encoder on real frames: plasma's palette changes and trails' brush steps,
// encoded for a 200 x 60 terminal (a 160 x 60 cell picture).
#include <benchmark/benchmark.h>

#include "plasma/plasma.h"
#include "screen/terminal/cell_encoder.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {

constexpr CellGrid kGrid{200, 60};
constexpr int kWarmUp = 100, kFrames = 200;

// The pictures an effect presents after kWarmUp frames, kFrames of them.
std::vector<ShownPicture> AfterWarmUp(std::vector<ShownPicture> shown) {
  return {shown.begin() + kWarmUp, shown.begin() + kWarmUp + kFrames};
}

const std::vector<ShownPicture>& PlasmaFrames() {
  static const auto frames = AfterWarmUp(PicturesOfRun({.steps = kWarmUp + kFrames + 1}, [](Vga& vga) { RunPlasma(vga); }));
  return frames;
}

// 2800 iterations a second at 70 refreshes a second: 40 brush steps a frame.
const std::vector<ShownPicture>& TrailsFrames() {
  static const auto frames = AfterWarmUp(PicturesOfRun({.steps = 40 * (kWarmUp + kFrames + 2), .passesPerSecond = 2800},
                                                            [](Vga& vga) { RunTrails(vga, 2026); }));
  return frames;
}

Picture ToPicture(const ShownPicture& shown) {
  Picture picture{shown.pixels.data(), shown.palette, shown.changedPixels, shown.paletteChanged};
  picture.nearestLevel = &kNearestDacLevel;
  return picture;
}

// Encodes the frames in turn against the shadow the one before left; reports bytes a frame.
void EncodeFrames(benchmark::State& state, const std::vector<ShownPicture>& frames, CellStyle style) {
  TerminalShadow shadow;
  shadow.Reset(kGrid);
  std::string out;
  EncodeFrame(ToPicture(frames.back()), style, shadow, out);
  size_t next = 0, bytes = 0;
  for (auto _ : state) {
    if (next == frames.size()) {
      // Back to the first frame: draw the last one in full again, untimed.
      state.PauseTiming();
      shadow.Reset(kGrid);
      out.clear();
      EncodeFrame(ToPicture(frames.back()), style, shadow, out);
      next = 0;
      state.ResumeTiming();
    }
    out.clear();
    EncodeFrame(ToPicture(frames[next++]), style, shadow, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void PlasmaPaletteChange24Bit(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColorMode::TrueColor, true});
}
void PlasmaPaletteChange256(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColorMode::Palette256, true});
}
void TrailsFrame24Bit(benchmark::State& state) { EncodeFrames(state, TrailsFrames(), {ColorMode::TrueColor, true}); }
void TrailsFrame256(benchmark::State& state) { EncodeFrames(state, TrailsFrames(), {ColorMode::Palette256, true}); }
void PlasmaPaletteChangeIndexed(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColorMode::Indexed, true});
}
void TrailsFrameIndexed(benchmark::State& state) { EncodeFrames(state, TrailsFrames(), {ColorMode::Indexed, true}); }
BENCHMARK(PlasmaPaletteChange24Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlasmaPaletteChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrame24Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrame256)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlasmaPaletteChangeIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrameIndexed)->Unit(benchmark::kMicrosecond);

}  // namespace
