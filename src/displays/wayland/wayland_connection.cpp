/*
 * Connects to the compositor and moves messages over that connection, either waiting for one
 * answer or not waiting at all. Both ways follow libwayland's order for reading: events already
 * queued are dispatched first, requests are flushed, then a prepared read is either carried out or
 * cancelled. Handlers run inside the dispatch calls, so the callback that ends a round trip fires
 * within the waiting loop. A broken connection is reported as false, and ConnectionFailure words
 * the cause while the display object still exists.
 */
#include "displays/wayland/wayland_connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "process/shell_quote.h"

namespace {

void OnRoundTrip(void* data, wl_callback* callback, uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener kRoundTripListener{OnRoundTrip};

// libwayland's own lines (a broken message, an unknown object) would garble the terminal: what
// went wrong is said in the program's one line instead.
void QuietLog(const char*, va_list) {}

}  // namespace

wl_display* ConnectQuietly(const std::string& displayName, std::string* error) {
  wl_log_set_handler_client(QuietLog);
  // Null has libwayland pick the display from the environment; displayName only words the error.
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) *error = "cannot reach the Wayland display " + displayName + ": " + std::strerror(errno);
  return display;
}

std::string ConnectionFailure(wl_display* display, const std::string& displayName) {
  const int code = wl_display_get_error(display);
  const std::string what = "the Wayland display " + QuotedIfNeeded(displayName);
  if (code == 0 || code == EPIPE || code == ECONNRESET) return what + " closed the connection";
  // What libwayland says of bytes it cannot read as messages (too long, an unknown object).
  if (code == EPROTO || code == EINVAL || code == EBADMSG || code == EOVERFLOW || code == E2BIG) {
    return what + " sent what is not the Wayland protocol";
  }
  return what + " broke the connection: " + std::strerror(code);
}

bool RoundTrip(wl_display* display, const std::string& displayName, const AnswerWait& wait, std::string* error) {
  bool answered = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kRoundTripListener, &answered);
  bool broken = false;
  AnswerWait::Outcome outcome = AnswerWait::Outcome::Ready;
  while (!answered && !broken && outcome == AnswerWait::Outcome::Ready) {
    // Fails while events are still queued: they must be dispatched before a read, and one of them
    // may be the answer.
    if (wl_display_prepare_read(display) != 0) {
      broken = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    // EAGAIN means the socket is full for now: what is left stays queued for a later flush.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      broken = true;
      break;
    }
    outcome = wait.ForDescriptor(wl_display_get_fd(display), POLLIN);
    if (outcome != AnswerWait::Outcome::Ready) {
      wl_display_cancel_read(display);
      break;
    }
    broken = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
  }
  if (answered) return true;
  // Unanswered, the callback still points at the local answered, so it must go before this
  // returns; an answered one was destroyed in OnRoundTrip.
  wl_callback_destroy(callback);
  if (broken) {
    *error = ConnectionFailure(display, displayName);
  } else if (outcome == AnswerWait::Outcome::Stopped) {
    error->clear();
  } else {
    *error = outcome == AnswerWait::Outcome::NoAnswer ? NoAnswerLine(displayName)
                                                      : "the Wayland display " + displayName + ": " + std::strerror(errno);
  }
  return false;
}

bool DispatchWithoutWaiting(wl_display* display) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd readable{wl_display_get_fd(display), POLLIN, 0};
  // A zero timeout only looks. A hang-up counts as ready too, so the read below finds the broken
  // connection.
  if (poll(&readable, 1, 0) > 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}
