// The frames the terminal benchmarks encode: what plasma and trails present after a warm-up,
// each run once and kept for the benchmarks that follow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "plasma/plasma.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace effect_frames {

constexpr int kWarmUp = 100, kFrames = 200;
// kTrailsFrames after the warm-up span 10 seconds, so each seed reconfigures two or three times.
constexpr int kTrailsFrames = 700;

// Plasma's kFrames pictures after kWarmUp frames.
inline const std::vector<ShownPicture>& PlasmaFrames() {
  static const auto frames = [] {
    auto shown = PicturesOfRun({.steps = kWarmUp + kFrames + 1}, [](Vga& vga) { RunPlasma(vga); });
    return std::vector<ShownPicture>(shown.begin() + kWarmUp, shown.begin() + kWarmUp + kFrames);
  }();
  return frames;
}

// Trails at its default pace, 2500 iterations a second (about 36 brush steps a 70 Hz frame):
// up to kTrailsFrames pictures after kWarmUp frames.
inline const std::vector<ShownPicture>& TrailsFrames(uint32_t seed) {
  static std::map<uint32_t, std::vector<ShownPicture>> frames;
  auto& seedFrames = frames[seed];
  if (seedFrames.empty()) {
    auto shown = PicturesOfRun({.steps = 2500u * (kWarmUp + kTrailsFrames + 2) / 70, .passesPerSecond = 2500},
                               [seed](Vga& vga) { RunTrails(vga, seed); });
    seedFrames.assign(shown.begin() + kWarmUp,
                      shown.begin() + kWarmUp + std::min<size_t>(kTrailsFrames, shown.size() - kWarmUp));
  }
  return seedFrames;
}

}  // namespace effect_frames
