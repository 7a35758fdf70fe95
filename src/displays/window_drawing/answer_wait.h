// Waiting for a display to answer: bounded by a patience, and cut short by a stop request.
#pragma once

#include <chrono>
#include <string>

#include "adapter/stop_request.h"

// How long a display may take to answer what it is asked before a window opens, and the
// stop request that ends the wait at once.
class AnswerWait {
 public:
  static constexpr int kPatienceSeconds = 5;

  explicit AnswerWait(const StopRequest& stop,
                      std::chrono::milliseconds patience = std::chrono::seconds(kPatienceSeconds))
      : stop_(stop), deadline_(std::chrono::steady_clock::now() + patience) {}

  enum class Outcome { Ready, NoAnswer, Stopped, Failed };
  // Waits until fd is ready for events (poll's), looking at the stop request first and at
  // least every 50 ms after. Failed, with errno set, when the poll itself fails.
  Outcome ForDescriptor(int fd, short events) const;
  bool Stopped() const { return stop_.Requested(); }

 private:
  const StopRequest& stop_;
  std::chrono::steady_clock::time_point deadline_;
};

// The line for a display that did not answer in time: "no answer from the display NAME within N s".
std::string NoAnswerLine(const std::string& displayName);
