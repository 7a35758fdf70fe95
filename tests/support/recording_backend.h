// A display for tests: keeps every picture it is shown, with the clock time, and
// reports a keystroke from a chosen poll on.
#pragma once

#include <cstdint>
#include <vector>

#include "adapter/backend.h"
#include "adapter/clock.h"

struct ShownPicture {
  Ticks time;
  std::vector<uint8_t> pixels;
  std::array<Rgb8, 256> palette;
  Rect changedPixels;
  bool paletteChanged;
  const std::array<uint8_t, 256>* nearestLevel;
  Ticks stamp;

  // The picture as it was presented, its pixels this copy's.
  Picture AsPicture() const {
    return {pixels.data(), palette, changedPixels, paletteChanged, nearestLevel, stamp};
  }
};

class RecordingBackend final : public Backend {
 public:
  explicit RecordingBackend(Clock& clock) : clock_(clock) {}

  void Present(const Picture& picture) override {
    shown.push_back({clock_.Now(), {picture.pixels, picture.pixels + kScreenPixels}, picture.palette,
                     picture.changedPixels, picture.paletteChanged, picture.nearestLevel, picture.stamp});
  }
  bool PollKeystroke() override {
    ++polls;
    return keyFromPoll != 0 && polls >= keyFromPoll;
  }
  void Close() override { ++closes; }
  bool Showing() const override { return showing; }

  bool showing = true;

  std::vector<ShownPicture> shown;
  uint64_t polls = 0;
  uint64_t keyFromPoll = 0;  // 0: never a key
  int closes = 0;

 private:
  Clock& clock_;
};
