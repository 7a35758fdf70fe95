// Which pictures become a recording's frames, and how long each is shown: the one timetable
// every recording format follows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "adapter/backend.h"
#include "adapter/clock.h"

constexpr Ticks kMinFrameGap = 20 * kTicksPerMs;
constexpr Ticks kTicksPerCentisecond = kTicksPerSecond / 100;

// A picture as a recording keeps it: a copy of its pixels and its palette.
struct StoredPicture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels);
  std::array<Rgb8, 256> palette{};
};

// A frame whose length is known.
struct TimedFrame {
  const StoredPicture& picture;
  bool paletteChanged;  // the DAC was written since the frame before
  int start;            // centiseconds from the first frame
  int length;           // centiseconds shown
};

// A frame is the picture as changed at its stamp; a change less than 20 ms after the previous
// frame waits for the next one. Starts are the stamps rounded half up to centiseconds from the
// first, so the lengths add up exactly; a last frame shorter than 2 cs is dropped, unless it is
// the only one. The first `skip` frames are left out, the others keeping their lengths (plasma's
// cycle without its lead-in picture, say).
class FrameTimeline {
 public:
  // Receives each frame, in order, once its length is known.
  using Sink = std::function<void(const TimedFrame&)>;
  explicit FrameTimeline(Sink sink, int64_t skip = 0) : sink_(std::move(sink)), skip_(skip) {}

  // A picture shown at time t.
  void Add(Ticks t, const Picture& picture);
  // Ends the timeline at time end, handing over the last frames; false when no frame was handed
  // over at all.
  bool Finish(Ticks end);

 private:
  struct Frame {
    Ticks stamp;
    StoredPicture picture;
    bool paletteChanged;
  };
  // Makes the latest picture the next frame at stamp, handing over the one before it.
  void StartFrame(Ticks stamp);
  // Hands over the pending frame, shown until `until`.
  void EndPending(Ticks until);
  int Centiseconds(Ticks t) const;

  Sink sink_;
  Ticks start_ = 0;
  StoredPicture latest_;          // the picture most recently shown
  bool latestIsInAFrame_ = true;  // false while a change waits for the next frame
  Picture latestChanges_{};       // what changed since the last frame began
  Ticks latestStamp_ = 0;
  std::optional<Frame> pending_;  // the frame whose length is not known yet
  int64_t skip_;
  int64_t framesEnded_ = 0;  // skipped ones included
  int firstStart_ = 0;       // the start of the first frame handed over
};
