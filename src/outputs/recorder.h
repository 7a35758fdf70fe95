// What --record writes: a file of the pictures shown, at the times they were shown.
#pragma once

#include "adapter/backend.h"
#include "adapter/clock.h"

// One recording being written; each format is one of these.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // A picture shown at time t.
  virtual void Add(Ticks t, const Picture& picture) = 0;
  // Ends the recording at time end and completes the file; false when writing failed.
  virtual bool Finish(Ticks end) = 0;
};

// A display that passes everything to another one and records each picture it shows, at
// the time it was due.
class RecordingTee final : public ForwardingBackend {
 public:
  RecordingTee(Backend& next, Recorder& recorder) : ForwardingBackend(next), recorder_(recorder) {}
  void Present(const Picture& picture) override {
    recorder_.Add(picture.stamp, picture);
    ForwardingBackend::Present(picture);
  }
  bool Showing() const override { return true; }  // the recording sees every picture

 private:
  Recorder& recorder_;
};
