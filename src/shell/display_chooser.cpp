/*
 * Decides how the picture reaches a screen and opens the backend for it. ChooseDisplay works from
 * a DisplayFacts alone and returns a question, a refusal or a list of openings in order of
 * preference. OpenBackend gathers the facts that cost little, answers one question at a time,
 * stores the answer in the facts and asks again, so a slow probe runs only when the decision
 * depends on it. It then tries the openings in turn until one gives a backend. A stop request ends
 * either phase with null and an empty error, where a failure leaves a message.
 */
#include "shell/display_chooser.h"

#include <cstdlib>
#include <utility>

#include "displays/none/none_backend.h"
#include "displays/sdl/sdl_window.h"
#include "displays/terminal/terminal_backend.h"
#include "displays/wayland/background_layer.h"
#include "displays/wayland/seatless_window.h"
#include "displays/x11/x11_display.h"
#include "displays/x11/x11_window.h"
#include "shell/options.h"
#include "shell/test_hooks.h"
#include "process/shell_quote.h"

namespace {

// An empty variable counts as unset, so DISPLAY="" does not select X11.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// Building a std::string from a null pointer is undefined, hence the detour for variables that are
// not set.
std::string Value(const char* variable) { return variable != nullptr ? variable : ""; }

const char* kHeadlessHint = "to render without a display, use --display=none --steps=N --screenshot=FILE";

DisplayChoice Ask(Question question) {
  DisplayChoice choice;
  choice.ask = question;
  return choice;
}

DisplayChoice Try(std::vector<Opening> tries) {
  DisplayChoice choice;
  choice.tries = std::move(tries);
  return choice;
}

DisplayChoice Refuse(Refusal refusal) {
  DisplayChoice choice;
  choice.refusal = refusal;
  return choice;
}

// Whether the driver's display accepts a connection; *held keeps an X connection open.
bool DisplayAnswers(const std::string& driver, const DisplayEnvironment& environment, const StopRequest& stop,
                    std::string* error, std::shared_ptr<void>* held) {
  if (driver == "x11") return X11Answers(Value(environment.x11Display), AnswerWait(stop), error, held);
  if (driver == "wayland") {
    return WaylandAnswers(WaylandDisplayName(Value(environment.waylandDisplay)), Value(environment.runtimeDir),
                          error);
  }
  return true;  // any other driver is taken as given
}

// The line that says why no display is tried, and what to do instead.
std::string RefusalLine(Refusal refusal, const DisplayFacts& facts, const DisplayEnvironment& environment,
                        const std::string& reason) {
  // Only DisplayDoesNotAnswer uses reason, which the failed connection attempt filled in.
  switch (refusal) {
    case Refusal::NotAWindowId:
      return "XSCREENSAVER_WINDOW: " + Quoted(environment.saverWindow) +
             " is not a window id (decimal or 0x hex, not 0)";
    case Refusal::NoGraphicalDisplay:
      return std::string("no graphical display (DISPLAY and WAYLAND_DISPLAY are not set); ") + kHeadlessHint;
    case Refusal::DisplayDoesNotAnswer: return "cannot open a window (" + reason + "); " + kHeadlessHint;
    case Refusal::ExistingWindowNeedsX11:
      return "cannot open a window (" + facts.driver + ": drawing into an existing window needs X11 (DISPLAY)); " +
             kHeadlessHint;
    case Refusal::None: break;
  }
  return "";
}

}  // namespace

// The fields are filled by position and point into the process environment, so they must be read
// before anything changes those variables.
DisplayEnvironment ReadDisplayEnvironment() {
  return {std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),             std::getenv("WAYLAND_DISPLAY"),
          std::getenv("XDG_RUNTIME_DIR"), std::getenv("XSCREENSAVER_WINDOW"), std::getenv("TERM")};
}

// A forced driver wins over both display variables, and X11 wins over Wayland: with DISPLAY=":0"
// and WAYLAND_DISPLAY="wayland-0" the result is "x11".
std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay) {
  if (IsSet(forced)) {
    const std::string driver = forced;
    // These two drivers show nothing, so they count as having no graphical display, even when
    // DISPLAY is set.
    return driver == "offscreen" || driver == "dummy" ? "" : driver;
  }
  if (IsSet(display)) return "x11";
  if (IsSet(waylandDisplay)) return "wayland";
  return "";
}

// An explicit id comes first, then the saver's variable, then root; a malformed variable therefore
// does no harm when an id was given. Nullopt means the variable could not be parsed, while {0,
// false} means a window of our own.
std::optional<WindowTarget> ChooseWindowTarget(uint64_t windowId, bool root, const char* saverWindow) {
  if (windowId != 0) return WindowTarget{windowId, false};
  if (IsSet(saverWindow)) {
    const auto id = ParseWindowId(saverWindow);
    if (!id) return std::nullopt;
    return WindowTarget{*id, false};
  }
  return WindowTarget{0, root};
}

// The rfind calls test for a prefix: ":0" and "unix:0" are local, "localhost:10.0" is not, so a
// forwarded display is not probed for a renderer.
bool MayHaveHardwareRenderer(std::string_view driver, std::string_view displayName, bool directRendering) {
  if (driver != "x11") return true;
  const bool local = displayName.rfind(":", 0) == 0 || displayName.rfind("unix:", 0) == 0;
  return local && directRendering;
}

// Vsync pacing needs a known refresh rate as well: hardware with vsync at 60 Hz gives
// DisplayVsync, the same at 0 Hz gives Timer.
DrawingChoice ChooseDrawing(const RendererProbe& renderer) {
  if (!renderer.hardware) return {DrawingPath::WindowSurface, Pacing::Timer};
  return {DrawingPath::GpuTexture, renderer.refreshHz > 0 && renderer.vsync ? Pacing::DisplayVsync : Pacing::Timer};
}

// A question is returned only while its fact is unset, so the caller must store an answer before
// calling again or it would get the same question forever. Headless and Terminal are settled
// before the target is looked at, so a malformed window id does not stop them.
DisplayChoice ChooseDisplay(const DisplayFacts& facts) {
  if (facts.kind == DisplayKind::Headless) return Try({Opening::Headless});
  if (facts.kind == DisplayKind::Terminal) return Try({Opening::Terminal});
  if (!facts.target) return Refuse(Refusal::NotAWindowId);
  // auto falls back to the terminal when no window of its own opens; a window someone else
  // named is drawn into or nothing is.
  const bool embedded = facts.target->existing != 0 || facts.target->realRoot;
  const bool terminalFallback = facts.kind == DisplayKind::Auto && !embedded && facts.terminalUsable;
  const auto orTerminal = [terminalFallback](Refusal refusal) {
    return terminalFallback ? Try({Opening::Terminal}) : Refuse(refusal);
  };
  if (facts.driver.empty()) return orTerminal(Refusal::NoGraphicalDisplay);
  // This comes before the other questions, since they would be put to a display that may not
  // answer.
  if (!facts.displayAnswers) return Ask(Question::DisplayAnswers);
  if (!*facts.displayAnswers) return orTerminal(Refusal::DisplayDoesNotAnswer);
  const bool x11 = facts.driver == "x11";
  // Someone else's window keeps the visual it was made with, so it is drawn from memory.
  if (embedded && x11) return Try({Opening::X11Window});
  // With embedded true and no existing id, the target is the root, which Wayland stands in for
  // with a background layer. A window id on Wayland falls through to the refusal below.
  if (embedded && facts.driver == "wayland" && facts.target->existing == 0) {
    return Try({Opening::WaylandBackgroundLayer});
  }
  if (embedded) return Refuse(Refusal::ExistingWindowNeedsX11);
  DisplayChoice choice;
  if (facts.driver == "wayland" && !facts.waylandSeat) return Ask(Question::WaylandSeat);
  if (facts.driver == "wayland" && !*facts.waylandSeat) {
    choice.tries = {Opening::SeatlessWaylandWindow};
  } else {
    // Returning here until the fact is known is what allows the dereference in the next statement.
    if (x11 && !facts.directRendering) return Ask(Question::DirectRendering);
    const bool worthProbing = MayHaveHardwareRenderer(facts.driver, x11 ? facts.x11Display : "",
                                                      x11 && *facts.directRendering);
    if (worthProbing && !facts.renderer) return Ask(Question::Renderer);
    const RendererProbe renderer = worthProbing ? *facts.renderer : RendererProbe{};
    // Every X11 window where no hardware renderer is found is drawn from memory too; without
    // SDL, an X11 display still has that window.
    if (x11 && !renderer.hardware) {
      choice.tries = {Opening::X11Window};
    } else {
      choice.tries = {Opening::SdlWindow};
      choice.drawing = ChooseDrawing(renderer);
      // If SDL's window fails to open, the plain X11 window is still tried.
      if (x11) choice.tries.push_back(Opening::X11Window);
    }
  }
  // The terminal goes last because OpenBackend returns whatever OpenTerminal gives, without going
  // on to another opening.
  if (terminalFallback) choice.tries.push_back(Opening::Terminal);
  return choice;
}

std::unique_ptr<Backend> OpenBackend(const DisplaySettings& display, const std::string& programName,
                                     const StopRequest& stop, std::string* error) {
  const DisplayEnvironment environment = ReadDisplayEnvironment();
  DisplayFacts facts;
  facts.kind = display.kind;
  facts.target = ChooseWindowTarget(display.windowId, display.root, environment.saverWindow);
  facts.driver = GraphicalDriver(environment.sdlVideoDriver, environment.x11Display, environment.waylandDisplay);
  facts.x11Display = Value(environment.x11Display);
  facts.terminalUsable = TerminalUsable(environment.term);

  std::string reason;
  std::shared_ptr<void> heldConnection;  // the display answered on it: kept until a window opens
  const std::string waylandName = WaylandDisplayName(Value(environment.waylandDisplay));
  DisplayChoice choice = ChooseDisplay(facts);
  // On DISPLAY=":0" with direct rendering and a window of our own, this runs three times:
  // DisplayAnswers, DirectRendering, Renderer. The fourth choice carries the openings.
  for (; choice.ask != Question::None; choice = ChooseDisplay(facts)) {
    switch (choice.ask) {
      case Question::DisplayAnswers:
        facts.displayAnswers = DisplayAnswers(facts.driver, environment, stop, &reason, &heldConnection);
        if (*facts.displayAnswers && facts.driver == "x11") EndOnLostX11Display(programName);
        break;
      case Question::WaylandSeat: {
        // A compositor that cannot tell (silent, or speaking no Wayland) is one that does not
        // answer: SDL is never started on it.
        const std::optional<bool> seat = WaylandHasSeat(waylandName, AnswerWait(stop), &reason);
        if (seat) {
          facts.waylandSeat = *seat;
        } else {
          // Overwrites the earlier yes, so the next ChooseDisplay takes the DisplayDoesNotAnswer
          // branch: the terminal, or a refusal that quotes reason.
          facts.displayAnswers = false;
        }
        break;
      }
      case Question::DirectRendering: facts.directRendering = X11DirectRendering() || GpuPathForcedForTest(); break;
      case Question::Renderer:
        facts.renderer = ProbeRenderer(facts.driver);
        // The test hook can turn a no into a yes, not the reverse; refresh rate and vsync stay as
        // probed.
        facts.renderer->hardware = facts.renderer->hardware || GpuPathForcedForTest();
        break;
      case Question::None: break;
    }
    // Checked after every answer, so that one obtained while stopping does not lead to a refusal
    // or an opened window.
    if (stop.Requested()) {
      error->clear();
      return nullptr;
    }
  }

  if (choice.refusal != Refusal::None) {
    *error = RefusalLine(choice.refusal, facts, environment, reason);
    return nullptr;
  }

  // No target only where no window is tried: headless, the terminal.
  const WindowTarget target = facts.target.value_or(WindowTarget{});
  const WindowSettings window{programName, display.scale, display.fullscreen, display.filter, target.existing,
                              target.realRoot};
  for (const Opening opening : choice.tries) {
    std::unique_ptr<Backend> opened;
    reason.clear();
    switch (opening) {
      case Opening::Headless: return std::make_unique<NoneBackend>();
      case Opening::Terminal:
        // The terminal does not need the X connection, so it is dropped first.
        heldConnection.reset();
        return OpenTerminal(display.colours, display.pixels, error);
      case Opening::X11Window: opened = OpenX11Window(window, &reason); break;
      case Opening::SeatlessWaylandWindow:
        opened = OpenSeatlessWaylandWindow(window, waylandName, stop, &reason);
        break;
      case Opening::WaylandBackgroundLayer:
        opened = OpenWaylandBackgroundLayer(window, waylandName, stop, &reason);
        break;
      case Opening::SdlWindow: opened = OpenSdlWindow(window, facts.driver, choice.drawing, &reason); break;
    }
    // Without this check, an opening cut short by a stop would pass for a failure and the next one
    // would be tried.
    if (opened == nullptr && stop.Requested()) {
      error->clear();
      return nullptr;
    }
    // The reason stays for the message after the loop, which thus names the last opening that
    // failed.
    if (opened == nullptr) continue;
    // Dropped only now that the window is open: an X server may reset when its last client leaves.
    heldConnection.reset();
    // SDL sets an X I/O error handler of its own as it starts: ours is put back.
    if (facts.driver == "x11") EndOnLostX11Display(programName);
    return opened;
  }
  *error = "cannot open a window (" + facts.driver + ": " + reason + "); " + kHeadlessHint;
  return nullptr;
}
