// The adapter as a program assembles it: the refresh loop on a clock and a display, and the
// Vga the effect draws on.
#pragma once

#include "adapter/backend.h"
#include "adapter/clock.h"
#include "adapter/refresh_loop.h"
#include "adapter/stop_request.h"
#include "adapter/vga.h"

// The loop presents to backend on clock's time, paced and ended by control, and ends early
// when stop (if given) is requested; the effect runs on vga.
struct Adapter {
  Adapter(Clock& clock, Backend& backend, LoopControl control, const StopRequest* stop = nullptr)
      : loop(clock, backend, control, stop), vga(loop) {}
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  RefreshLoop loop;
  Vga vga;
};
