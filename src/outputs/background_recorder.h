// A recorder that encodes on a thread of its own, so that a slow encoder never holds up the
// effect's timetable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outputs/recorder.h"

// Hands each picture, copied, to another recorder on a worker thread, in order: that recorder
// sees exactly the calls it would have seen, so its file is the same. At most `bound`
// pictures wait; past that, Add waits for the worker (an encoder that far behind real time
// cannot catch up by itself).
class BackgroundRecorder final : public Recorder {
 public:
  BackgroundRecorder(std::unique_ptr<Recorder> recorder, size_t bound);
  ~BackgroundRecorder() override;
  BackgroundRecorder(const BackgroundRecorder&) = delete;
  BackgroundRecorder& operator=(const BackgroundRecorder&) = delete;

  void Add(Ticks t, const Picture& picture) override;
  // Waits for the worker to record every picture, then finishes the recording.
  bool Finish(Ticks end) override;

 private:
  struct Shown {
    Ticks t;
    std::vector<uint8_t> pixels;
    Picture picture;  // its pixels are the copy's
  };
  void Work();
  void Stop();

  std::unique_ptr<Recorder> recorder_;
  size_t bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Shown> waiting_;
  std::vector<std::vector<uint8_t>> spare_;  // pixel buffers to reuse
  bool stopping_ = false;
  std::thread worker_;
};
