// Choosing and opening the display that --display names: the one place that decides which
// display, and which kind of window, a run gets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/backend.h"
#include "adapter/stop_request.h"
#include "displays/display_settings.h"
#include "displays/sdl/drawing_path.h"

// What the environment says about the displays, read once; null where a variable is unset.
struct DisplayEnvironment {
  const char* sdlVideoDriver = nullptr;  // SDL_VIDEODRIVER
  const char* x11Display = nullptr;      // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* runtimeDir = nullptr;      // XDG_RUNTIME_DIR, where Wayland's sockets are
  const char* saverWindow = nullptr;     // XSCREENSAVER_WINDOW
  const char* term = nullptr;            // TERM
};

// The process's environment, as the displays read it.
DisplayEnvironment ReadDisplayEnvironment();

// The SDL video driver for a graphical display here, or empty when there is none:
// the one forced by SDL_VIDEODRIVER, else x11 when DISPLAY is set, else wayland when
// WAYLAND_DISPLAY is. SDL's offscreen and dummy drivers never count as a display.
std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay);

// The window a program draws into: an existing X11 window, the real root, or (neither) its own.
struct WindowTarget {
  uint64_t existing = 0;  // an existing window's id; 0: none
  bool realRoot = false;  // the X11 root window
  bool operator==(const WindowTarget&) const = default;
};

// --window-id first; else the screensaver's window named by saverWindow (XSCREENSAVER_WINDOW,
// null or empty when unset), which is also what --root means under a daemon; else the real
// root for --root; else a window of its own. nullopt when saverWindow names no window id.
std::optional<WindowTarget> ChooseWindowTarget(uint64_t windowId, bool root, const char* saverWindow);

// Whether a renderer here could be a hardware one, from what the display says without
// loading OpenGL: on X11 only a local server that offers direct rendering (DRI2 or DRI3)
// can have one (Xvfb, VNC and remote displays offer only a software rasteriser); other
// drivers cannot tell, so their renderer is probed.
bool MayHaveHardwareRenderer(std::string_view driver, std::string_view displayName, bool directRendering);

// The GPU texture only on a hardware renderer; vsync only there, when the display reports
// its refresh rate and the renderer offers vsync. Otherwise the layer's timer.
DrawingChoice ChooseDrawing(const RendererProbe& renderer);

// What may be opened, and what is asked before a window is chosen.
enum class Opening { Headless, Terminal, X11Window, SeatlessWaylandWindow, WaylandBackgroundLayer, SdlWindow };
enum class Question { None, DisplayAnswers, WaylandSeat, DirectRendering, Renderer };
enum class Refusal { None, NotAWindowId, NoGraphicalDisplay, DisplayDoesNotAnswer, ExistingWindowNeedsX11 };

// What is known about this run's displays. The questions are asked one by one, each only
// when the choice needs its answer (nullopt: not asked).
struct DisplayFacts {
  DisplayKind kind = DisplayKind::Auto;
  std::optional<WindowTarget> target = WindowTarget{};  // nullopt: XSCREENSAVER_WINDOW names no window
  std::string driver;                                   // GraphicalDriver's, empty: none
  std::string x11Display;                               // DISPLAY's value
  bool terminalUsable = false;                          // standard output is a terminal that can show it
  std::optional<bool> displayAnswers;                   // the driver's display accepts a connection
  std::optional<bool> waylandSeat;  // false only where the compositor answered and offers no input seat
  std::optional<bool> directRendering;  // the X server offers DRI2 or DRI3
  std::optional<RendererProbe> renderer;
};

struct DisplayChoice {
  Question ask = Question::None;  // not None: nothing is chosen until this is answered
  // Opened in turn until one opens (a window that cannot open falls back to the next).
  std::vector<Opening> tries;
  DrawingChoice drawing{DrawingPath::WindowSurface, Pacing::Timer};  // the SDL window's
  Refusal refusal = Refusal::None;  // why there is nothing to try
  bool operator==(const DisplayChoice&) const = default;
};

// Which display and which kind of window, from what is known: the named display; auto, a
// window where a graphical display answers, else the terminal. Someone else's window is
// drawn into by the X11 window; the root on Wayland is the background layer of every output.
// On Wayland without a seat, the seatless window. Otherwise
// SDL where a hardware renderer was found (its GPU path) or on Wayland; on X11 without one
// the X11 window, which is also the fallback where SDL does not open. Auto falls back to the
// terminal when no window of its own opens.
DisplayChoice ChooseDisplay(const DisplayFacts& facts);

// Opens the backend of the display the settings name; null with *error set to one line saying
// why and what to do instead, or with *error empty when the stop request came while the
// display was being asked or opened (each display's answer is waited for within a patience,
// and for the stop request, never for ever).
// programName titles the window and names the program in the line a lost display ends it with.
std::unique_ptr<Backend> OpenBackend(const DisplaySettings& display, const std::string& programName,
                                     const StopRequest& stop, std::string* error);
