/*
 * Add keeps the latest picture and one pending frame, which goes to the sink when the next frame
 * starts or Finish ends it.
 */
#include "outputs/frame_timeline.h"

#include <algorithm>

int FrameTimeline::Centiseconds(Ticks t) const {
  // Rounds half up: 1.5 centiseconds gives (3 + 1) / 2 = 2.
  return static_cast<int>(((t - start_) * 2 + kTicksPerCentisecond) / (2 * kTicksPerCentisecond));
}

void FrameTimeline::Add(Ticks t, const Picture& picture) {
  CopyChangedRows(picture, latest_.pixels.data());
  latest_.palette = picture.palette;
  latestChanges_ = latestIsInAFrame_ ? picture : AfterSkipped(latestChanges_, picture);
  latestIsInAFrame_ = false;
  latestStamp_ = t;
  if (!pending_) start_ = t;
  if (!pending_ || t - pending_->stamp >= kMinFrameGap) StartFrame(t);
}

void FrameTimeline::StartFrame(Ticks stamp) {
  if (pending_) EndPending(stamp);
  pending_ = Frame{stamp, latest_, latestChanges_.paletteChanged};
  latestIsInAFrame_ = true;
}

bool FrameTimeline::Finish(Ticks end) {
  if (!pending_) return false;
  // A change still waiting starts 20 ms after the pending frame, or at end if sooner: stamps 100
  // and 110 ms give 120.
  if (!latestIsInAFrame_) StartFrame(std::min(end, std::max(latestStamp_, pending_->stamp + kMinFrameGap)));
  if (Centiseconds(end) - Centiseconds(pending_->stamp) >= 2 || framesEnded_ <= skip_) EndPending(end);
  pending_.reset();
  return framesEnded_ > skip_;
}

void FrameTimeline::EndPending(Ticks until) {
  const int start = Centiseconds(pending_->stamp);
  const int length = std::max(0, Centiseconds(until) - start);
  // With skip_ 1, the first frame sees 0 < 1 and returns; the second sets firstStart_.
  if (framesEnded_++ < skip_) return;
  if (framesEnded_ == skip_ + 1) firstStart_ = start;
  sink_({pending_->picture, pending_->paletteChanged, start - firstStart_, length});
}
