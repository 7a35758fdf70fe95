// The terminal encoder on real frames: plasma's palette changes and trails' brush steps,
// encoded for a 200 x 60 terminal (a 160 x 60 cell picture).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "adapter/monitor_fit.h"
#include "displays/terminal/cell_encoder.h"
#include "effect_frames.h"
#include "support/adapter.h"

namespace {

constexpr CellGrid kGrid{200, 60};
using effect_frames::PlasmaFrames;
using effect_frames::TrailsFrames;

// The bytes a frame of the frames encoded once in turn, after the first drawn in full.
double BytesPerFrame(const std::vector<ShownPicture>& frames, CellStyle style) {
  TerminalShadow shadow;
  shadow.Reset(kGrid);
  std::string out;
  EncodeFrame(frames.front().AsPicture(), style, shadow, out);
  size_t bytes = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    out.clear();
    EncodeFrame(frames[i].AsPicture(), style, shadow, out);
    bytes += out.size();
  }
  return static_cast<double>(bytes) / static_cast<double>(frames.size() - 1);
}

// The fewest bytes a frame any encoding of the same frames could send in palette mode, where
// each half-cell shows its nearest pixel's DAC colour exactly and a frame is bracketed by the
// synchronized-output marks (16 bytes). A frame that changes the palette costs at least its
// OSC 4 (its cells are counted as free). Otherwise each cell whose colours change is written:
// its glyph (a space, 1 byte, where both halves are one colour; else a 3-byte half block); each
// run of such cells on a row but one needs a cursor move (at least 1 byte); each distinct pair
// of colours among the half-block cells needs the pen set to it, one SGR each but one (at least
// ESC [ m); and each colour needed must be named once, in its shortest form (2 bytes for
// entries 0-15 as 30-37/90-97, else 38;5;N: 7 or 8), but for the two dearest, which the pen may
// hold already.
double LowerBoundPerFrame(const std::vector<ShownPicture>& frames) {
  const Rect fit = FitFourByThreeCells(kGrid.columns, kGrid.rows);
  double total = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const ShownPicture& before = frames[i - 1];
    const ShownPicture& now = frames[i];
    if (now.paletteChanged) {
      int entries = 0, digits = 0;
      for (int n = 0; n < 256; ++n) {
        if (now.palette[n] == before.palette[n]) continue;
        ++entries;
        digits += n < 10 ? 1 : n < 100 ? 2 : 3;
      }
      // ESC ] 4 ST, and ; N ; rgb:RR/GG/BB an entry
      if (entries > 0) total += 16 + 5 + digits + 14 * entries;
      continue;
    }
    const auto key = [](Rgb8 c) { return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue; };
    std::map<uint32_t, int> nameLength;  // a colour's shortest SGR parameters
    for (int n = 255; n >= 0; --n) {
      const int length = n < 16 ? 2 : n < 100 ? 7 : 8;
      auto [it, added] = nameLength.emplace(key(now.palette[n]), length);
      if (!added) it->second = std::min(it->second, length);
    }
    std::set<uint32_t> colours;
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    double bytes = 0;
    for (int row = 0; row < fit.height; ++row) {
      int last = -2;
      for (int column = 0; column < fit.width; ++column) {
        const int x = (2 * column + 1) * kScreenWidth / (2 * fit.width);
        const int above = (4 * row + 1) * kScreenHeight / (4 * fit.height) * kScreenWidth + x;
        const int below = (4 * row + 3) * kScreenHeight / (4 * fit.height) * kScreenWidth + x;
        const uint32_t upper = key(now.palette[now.pixels[above]]), lower = key(now.palette[now.pixels[below]]);
        if (upper == key(before.palette[before.pixels[above]]) && lower == key(before.palette[before.pixels[below]])) {
          continue;
        }
        bytes += upper == lower ? 1 : 3;
        if (column != last + 1) bytes += 1;  // a run starts
        last = column;
        colours.insert(upper);
        colours.insert(lower);
        if (upper != lower) pairs.insert(std::minmax(upper, lower));
      }
    }
    if (bytes == 0) continue;
    std::vector<int> names;
    for (const uint32_t colour : colours) names.push_back(nameLength.at(colour));
    std::sort(names.begin(), names.end());
    for (size_t n = 0; n + 2 < names.size(); ++n) bytes += names[n];
    bytes += 3.0 * (pairs.empty() ? 0 : static_cast<double>(pairs.size()) - 1) - 1 + 16;
    total += bytes;
  }
  return total / static_cast<double>(frames.size() - 1);
}

// Encodes the frames in turn against the shadow the one before left, for the time; reports the
// bytes a frame of one pass (BytesPerFrame).
void EncodeFrames(benchmark::State& state, const std::vector<ShownPicture>& frames, CellStyle style) {
  TerminalShadow shadow;
  shadow.Reset(kGrid);
  std::string out;
  EncodeFrame(frames.back().AsPicture(), style, shadow, out);
  size_t next = 0;
  for (auto _ : state) {
    if (next == frames.size()) {
      // Back to the first frame: draw the last one in full again, untimed.
      state.PauseTiming();
      shadow.Reset(kGrid);
      out.clear();
      EncodeFrame(frames.back().AsPicture(), style, shadow, out);
      next = 0;
      state.ResumeTiming();
    }
    out.clear();
    EncodeFrame(frames[next++].AsPicture(), style, shadow, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = BytesPerFrame(frames, style);
}

void PlasmaPaletteChange24Bit(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColourMode::Rgb24, true});
}
void PlasmaPaletteChange256(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColourMode::Palette256, true});
}
// The argument is trails' seed.
void TrailsFrame24Bit(benchmark::State& state) {
  EncodeFrames(state, TrailsFrames(static_cast<uint32_t>(state.range(0))), {ColourMode::Rgb24, true});
}
void TrailsFrame256(benchmark::State& state) {
  EncodeFrames(state, TrailsFrames(static_cast<uint32_t>(state.range(0))), {ColourMode::Palette256, true});
}
void PlasmaPaletteChangeIndexed(benchmark::State& state) {
  EncodeFrames(state, PlasmaFrames(), {ColourMode::Indexed, true});
}
// Also the fewest bytes a frame any exact encoding could send (LowerBoundPerFrame).
void TrailsFrameIndexed(benchmark::State& state) {
  const auto& frames = TrailsFrames(static_cast<uint32_t>(state.range(0)));
  EncodeFrames(state, frames, {ColourMode::Indexed, true});
  state.counters["bound/frame"] = LowerBoundPerFrame(frames);
}
BENCHMARK(PlasmaPaletteChange24Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlasmaPaletteChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrame24Bit)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrame256)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlasmaPaletteChangeIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrailsFrameIndexed)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
