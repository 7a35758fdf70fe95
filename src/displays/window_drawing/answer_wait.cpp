/*
 * Polls a display's descriptor in short slices until it is ready, the stop request comes or the
 * deadline passes.
 */
#include "displays/window_drawing/answer_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "process/shell_quote.h"

AnswerWait::Outcome AnswerWait::ForDescriptor(int fd, short events) const {
  for (;;) {
    if (stop_.Requested()) return Outcome::Stopped;
    // The deadline was fixed at construction, so successive calls share one patience; under 1 ms
    // left rounds to zero and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::NoAnswer;
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
    if (ready > 0) return Outcome::Ready;
    if (ready < 0 && errno != EINTR) return Outcome::Failed;
  }
}

std::string NoAnswerLine(const std::string& displayName) {
  return "no answer from the display " + QuotedIfNeeded(displayName) + " within " + std::to_string(AnswerWait::kPatienceSeconds) +
         " s";
}
