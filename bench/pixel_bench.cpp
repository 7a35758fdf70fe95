// The terminal's pixel modes on real frames: the bytes a frame and the time to encode one, for
// kitty's images (200 x 60 cells of 9 x 18, scaled by the terminal) and sixel (200 x 60 cells of
// 6 x 13: 960 x 720 pixels), with shared and with private colour registers (1024, and 16 as
// xterm -ti vt340 has by default elsewhere); for sixel, where a frame's bytes go.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "displays/terminal/kitty_images.h"
#include "displays/terminal/sixel_images.h"
#include "effect_frames.h"
#include "support/adapter.h"

namespace {

using effect_frames::PlasmaFrames;
using effect_frames::TrailsFrames;

enum Mode { kKitty, kSixelShared, kSixelPrivate, kSixel16Registers };

// A sixel frame's bytes by what they do: colour introducers and definitions, sixels, blank runs
// (at a pass's start and within it), carriage returns and new lines, and the rest (cursor
// moves, image starts and ends).
struct SixelBytes {
  double introducers = 0, sixels = 0, leadingBlanks = 0, innerBlanks = 0, returns = 0, other = 0;
  void Add(const std::string& bytes) {
    bool inImage = false, passStart = false;
    for (size_t at = 0; at < bytes.size();) {
      const char c = bytes[at];
      if (bytes.compare(at, 2, "\x1bP") == 0) {
        size_t end = bytes.find('q', at) + 1;
        if (bytes[end] == '"') {
          ++end;
          while (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';') ++end;
        }
        other += static_cast<double>(end - at);
        at = end, inImage = true, passStart = true;
      } else if (!inImage || c == '\x1b') {
        inImage = inImage && c != '\x1b';
        other += 1, at += 1;
      } else if (c == '#') {
        size_t end = at + 1;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
        introducers += static_cast<double>(end - at);
        at = end;
      } else if (c == '$' || c == '-') {
        returns += 1, at += 1, passStart = true;
      } else {
        size_t end = at;
        if (c == '!') {
          while (std::isdigit(static_cast<unsigned char>(bytes[++end]))) {
          }
        }
        const double length = static_cast<double>(end + 1 - at);
        if (bytes[end] != '?') sixels += length;
        else if (passStart) leadingBlanks += length;
        else innerBlanks += length;
        passStart = passStart && bytes[end] == '?';
        at = end + 1;
      }
    }
  }
};

// The terminal each mode is measured in: kitty scales the picture to its cells itself.
CellGrid GridOf(int mode) { return mode == kKitty ? CellGrid{200, 60, 1800, 1080} : CellGrid{200, 60, 1200, 780}; }

double Median(std::vector<size_t> sizes) {
  std::sort(sizes.begin(), sizes.end());
  return static_cast<double>(sizes[sizes.size() / 2]);
}

// Encodes the frames in turn after the first (drawn in full, not counted); the counters: mean and
// median bytes a frame, and the first frame's bytes.
template <typename Encoder>
void EncodeFrames(benchmark::State& state, Encoder& encoder, const std::vector<ShownPicture>& frames) {
  std::vector<size_t> sizes;
  std::string out;
  size_t first = 0;
  SixelBytes parts;
  for (auto _ : state) {
    parts = {};
    encoder.Reset(FitPicturePixels(GridOf(static_cast<int>(state.range(0)))));
    sizes.clear();
    for (size_t i = 0; i < frames.size(); ++i) {
      out.clear();
      encoder.Encode(frames[i].AsPicture(), out);
      if (i == 0) {
        first = out.size();
      } else {
        sizes.push_back(out.size());
        if (state.range(0) != kKitty) parts.Add(out);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  double total = 0;
  for (const size_t size : sizes) total += static_cast<double>(size);
  state.counters["bytes/frame"] = total / static_cast<double>(sizes.size());
  state.counters["median"] = Median(sizes);
  state.counters["first"] = static_cast<double>(first);
  if (state.range(0) != kKitty) {
    const double frames = static_cast<double>(sizes.size());
    state.counters["introducers"] = parts.introducers / frames;
    state.counters["sixels"] = parts.sixels / frames;
    state.counters["blanks_leading"] = parts.leadingBlanks / frames;
    state.counters["blanks_inner"] = parts.innerBlanks / frames;
    state.counters["returns"] = parts.returns / frames;
  }
  state.counters["frame"] = benchmark::Counter(static_cast<double>(frames.size()) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Run(benchmark::State& state, const std::vector<ShownPicture>& frames) {
  if (state.range(0) == kKitty) {
    KittyImages kitty;
    EncodeFrames(state, kitty, frames);
  } else {
    SixelImages sixel(state.range(0) == kSixel16Registers ? 16 : 1024, state.range(0) == kSixelShared);
    EncodeFrames(state, sixel, frames);
  }
}

// The bytes of each frame after the first, encoded in turn by a new encoder of the mode.
std::vector<size_t> FrameSizes(int mode, const std::vector<ShownPicture>& frames) {
  std::vector<size_t> sizes;
  const auto encodeWith = [&](auto& encoder) {
    encoder.Reset(FitPicturePixels(GridOf(mode)));
    std::string out;
    for (size_t i = 0; i < frames.size(); ++i) {
      out.clear();
      encoder.Encode(frames[i].AsPicture(), out);
      if (i > 0) sizes.push_back(out.size());
    }
  };
  if (mode == kKitty) {
    KittyImages kitty;
    encodeWith(kitty);
  } else {
    SixelImages sixel(mode == kSixel16Registers ? 16 : 1024, mode == kSixelShared);
    encodeWith(sixel);
  }
  return sizes;
}

// Trails' frames of seeds 1 to N (the second argument) together, as its changed area varies
// from run to run: the median bytes a frame of them all, and the lowest and highest of the
// seeds' own medians, and how many of those are above 4 KB.
void TrailsSeeds(benchmark::State& state) {
  std::vector<size_t> all;
  double lowest = 0, highest = 0, above = 0;
  for (auto _ : state) {
    all.clear();
    lowest = 1e30, highest = 0, above = 0;
    for (uint32_t seed = 1; seed <= static_cast<uint32_t>(state.range(1)); ++seed) {
      const std::vector<size_t> sizes = FrameSizes(static_cast<int>(state.range(0)), TrailsFrames(seed));
      all.insert(all.end(), sizes.begin(), sizes.end());
      const double median = Median(sizes);
      lowest = std::min(lowest, median), highest = std::max(highest, median), above += median > 4000;
    }
  }
  state.counters["median"] = Median(all);
  state.counters["seed_median_lowest"] = lowest;
  state.counters["seed_median_highest"] = highest;
  state.counters["seeds_above_4KB"] = above;
}

void Plasma(benchmark::State& state) { Run(state, PlasmaFrames()); }
void Trails(benchmark::State& state) { Run(state, TrailsFrames(static_cast<uint32_t>(state.range(1)))); }

BENCHMARK(Plasma)
    ->ArgNames({"kitty0_shared1_private2_16registers3"})
    ->DenseRange(kKitty, kSixel16Registers)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Trails)
    ->ArgNames({"kitty0_shared1_private2_16registers3", "seed"})
    ->ArgsProduct({{kKitty, kSixelShared, kSixelPrivate, kSixel16Registers}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TrailsSeeds)
    ->ArgNames({"kitty0_shared1_private2_16registers3", "seeds"})
    ->ArgsProduct({{kKitty, kSixelShared, kSixelPrivate, kSixel16Registers}, {12}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
