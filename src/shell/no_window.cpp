// The window displays' entry points in a build without them (cmake -DWINDOW=OFF): every
// display answers and no window opens, so auto falls back to the terminal.
#include "displays/sdl/sdl_window.h"
#include "displays/wayland/background_layer.h"
#include "displays/wayland/seatless_window.h"
#include "displays/x11/x11_display.h"
#include "displays/x11/x11_window.h"

namespace {

// The openers below all end here, so they give the same line and a null pointer, whatever their
// arguments.
std::unique_ptr<Backend> NoWindow(std::string* error) {
  *error = "this build has no window display";
  return nullptr;
}

}  // namespace

// Leaves *error and *held alone: there is no connection to keep open.
bool X11Answers(const std::string&, const AnswerWait&, std::string*, std::shared_ptr<void>*) { return true; }
// By MayHaveHardwareRenderer's rule, false rules out a hardware renderer on x11.
bool X11DirectRendering() { return false; }
// Nothing here connects to an X server, so there is no loss to watch for.
void EndOnLostX11Display(const std::string&) {}
std::unique_ptr<Backend> OpenX11Window(const WindowSettings&, std::string* error) { return NoWindow(error); }

bool WaylandAnswers(const std::string&, const std::string&, std::string*) { return true; }
// False is a definite "no seat", unlike nullopt; the seatless window it leads to refuses to open
// as well.
std::optional<bool> WaylandHasSeat(const std::string&, const AnswerWait&, std::string*) { return false; }
std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const WindowSettings&, const std::string&, const StopRequest&,
                                                   std::string* error) {
  return NoWindow(error);
}
std::unique_ptr<Backend> OpenWaylandBackgroundLayer(const WindowSettings&, const std::string&, const StopRequest&,
                                                    std::string* error) {
  return NoWindow(error);
}

// A default probe, since no renderer is created to fill it in.
RendererProbe ProbeRenderer(const std::string&) { return {}; }
std::unique_ptr<Backend> OpenSdlWindow(const WindowSettings&, const std::string&, DrawingChoice, std::string* error) {
  return NoWindow(error);
}
