/*
 * Add copies pictures into a queue and a worker thread takes them out; one mutex guards the queue,
 * the spare buffers and the stop flag. Both sides wait on the same condition variable, for room or
 * for work, hence notify_all. Pixel buffers go round from spare_ through the queue and back.
 */
#include "outputs/background_recorder.h"

#include <algorithm>

BackgroundRecorder::BackgroundRecorder(std::unique_ptr<Recorder> recorder, size_t bound)
    : recorder_(std::move(recorder)), bound_(std::max<size_t>(bound, 1)), worker_([this] { Work(); }) {}

BackgroundRecorder::~BackgroundRecorder() {
  {
    // Not finished: what still waits will never be written.
    const std::lock_guard lock(mutex_);
    waiting_.clear();
  }
  Stop();
}

void BackgroundRecorder::Add(Ticks t, const Picture& picture) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < bound_; });
  std::vector<uint8_t> pixels;
  if (!spare_.empty()) {
    pixels = std::move(spare_.back());
    spare_.pop_back();
  }
  pixels.assign(picture.pixels, picture.pixels + kScreenPixels);
  Shown& shown = waiting_.emplace_back(Shown{t, std::move(pixels), picture});
  // Until this line the stored picture still points at the caller's pixels, not at the copy.
  shown.picture.pixels = shown.pixels.data();
  changed_.notify_all();
}

void BackgroundRecorder::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // Stopping ends the loop only once the queue is empty, so Finish drains it.
    if (waiting_.empty()) return;
    // Taken out of the queue, so that the queue may be cleared meanwhile; its picture still
    // points into the moved pixels.
    Shown shown = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    // Recording runs unlocked, so Add can queue meanwhile.
    lock.unlock();
    recorder_->Add(shown.t, shown.picture);
    lock.lock();
    spare_.push_back(std::move(shown.pixels));
  }
}

void BackgroundRecorder::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool BackgroundRecorder::Finish(Ticks end) {
  Stop();
  return recorder_->Finish(end);
}
