#include "displays/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "adapter/monitor_fit.h"
#include "displays/window_drawing/scaler.h"
#include "displays/window_drawing/window_painter.h"
#include "displays/x11/own_window.h"
#include "displays/x11/x11_errors.h"
#include "displays/x11/x11_image.h"

namespace {

// How long a destroyed foreign window waits for the stop request that a daemon sends first.
constexpr auto kGraceAfterGone = std::chrono::milliseconds(250);

// How long a window made as large as the usable area waits for its frame to be known.
constexpr auto kFramePatience = std::chrono::milliseconds(300);

// Modifier and lock keys alone are no keystroke on a PC keyboard, nor is a key with no symbol.
bool IsKeystroke(KeySym key) {
  return key != NoSymbol && !IsModifierKey(key) && key != XK_Scroll_Lock && key != XK_Shift_Lock;
}

// Alt+Enter and F11 belong to the window: they toggle full screen.
bool IsFullscreenToggle(KeySym key, unsigned state) {
  if (key == XK_F11) return true;
  return (key == XK_Return || key == XK_KP_Enter) && (state & Mod1Mask) != 0;
}

// The existing window to draw into: the root when root, else id once the X server knows it;
// 0 with *error set when there is none or it cannot be drawn in.
Window ExistingWindow(Display* display, bool root, uint64_t id, std::string* error) {
  if (root) return DefaultRootWindow(display);
  // Xlib's own handler would end the process on an unknown window.
  XWindowAttributes attributes;
  bool known = false;
  {
    const CaughtX11Errors caught;
    known = XGetWindowAttributes(display, id, &attributes) != 0;
  }
  // A window made for input only has nothing to draw on.
  if (known && attributes.c_class != InputOnly) return id;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(id));
  *error = known ? std::string("the X11 window ") + hex + " takes input only and cannot be drawn in"
                 : std::string("there is no X11 window ") + hex;
  return 0;
}

// A window of our own on an X server, or someone else's (a screensaver's, the root) that is
// only drawn into: no keys, no icon, no full screen there.
class X11Window final : public Backend {
 public:
  X11Window(Display* display, Window window, bool foreign, bool realRoot, Filter filter, const Atom* atoms)
      : display_(display), window_(window), foreign_(foreign), realRoot_(realRoot), painter_(filter) {
    std::memcpy(atoms_, atoms, sizeof atoms_);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window_, &attributes);
    width_ = attributes.width;
    height_ = attributes.height;
    mapped_ = !foreign_ || attributes.map_state == IsViewable;
    image_ = X11Image::Open(display_, window_, attributes.visual, attributes.depth);
    if (foreign_) WatchForeignWindow();
  }
  ~X11Window() override { Close(); }

  bool Usable() const { return image_ != nullptr; }

  void Present(const Picture& picture) override {
    painter_.Take(picture);
    if (++presents_ == kPresentsBeforeIcon && !foreign_) SetIcon();
    Draw();
  }

  bool PollKeystroke() override {
    bool keystroke = false;
    while (display_ != nullptr && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.xany.window != window_) continue;
      switch (event.type) {
        case KeyPress: keystroke = OnKey(event.xkey) || keystroke; break;
        case KeyRelease:
          if (event.xkey.keycode == toggleKey_) toggleKey_ = 0;
          break;
        case ClientMessage: keystroke = OnMessage(event.xclient) || keystroke; break;
        case ConfigureNotify:
          if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            Redraw();
          }
          break;
        case Expose:
          if (event.xexpose.count == 0) Redraw();
          break;
        case MapNotify: mapped_ = true; Redraw(); break;
        case UnmapNotify: mapped_ = false; break;
        case VisibilityNotify:
          obscured_ = event.xvisibility.state == VisibilityFullyObscured;
          if (!obscured_) Redraw();
          break;
        case PropertyNotify:
          if (event.xproperty.atom == atoms_[kNetWmState] || event.xproperty.atom == atoms_[kWmState]) ReadState();
          break;
        case DestroyNotify:
          if (watch_) watch_->MarkGone();
          break;
        default: break;
      }
    }
    if (watch_ && watch_->Gone()) EndIfGoneForGood();
    return keystroke;
  }

  bool Showing() const override { return display_ != nullptr && mapped_ && !minimised_ && !obscured_; }

  void Close() override {
    if (display_ == nullptr) return;
    image_.reset();
    if (foreign_) {
      // The X server answers every drawing request while the watch still takes its errors;
      // after --root on the real root the desktop shows its own background again.
      if (realRoot_) XClearArea(display_, window_, 0, 0, 0, 0, True);
      XSync(display_, False);
      watch_.reset();
    } else {
      XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
    display_ = nullptr;
  }

  // Makes the window as large as the usable area smaller, so that its frame fits there too.
  void FitFrameInto(int scale, Rect usable) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kFramePatience) {
      const Frame frame = FrameExtents();
      if (frame.left + frame.right + frame.top + frame.bottom > 0) {
        const Rect area = NewWindowArea(scale, usable, frame);
        XMoveResizeWindow(display_, window_, area.x - frame.left, area.y - frame.top,
                          static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
        XFlush(display_);
        return;
      }
      usleep(10000);
    }
  }

  // The full-screen state at the start: the window manager's, or (with none) the screen's size.
  void StartFullScreen(bool wanted, Rect windowed, Rect screen) {
    windowed_ = windowed;
    screen_ = screen;
    managed_ = FullScreenSupported();
    if (!wanted) return;
    fullScreen_ = true;
    HidePointer(true);
    if (managed_) {
      const long state[] = {static_cast<long>(atoms_[kNetWmStateFullscreen])};
      XChangeProperty(display_, window_, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(state), 1);
    } else {
      XMoveResizeWindow(display_, window_, screen.x, screen.y, static_cast<unsigned>(screen.width),
                        static_cast<unsigned>(screen.height));
    }
  }

 private:
  void Redraw() {
    painter_.PixelsLost();
    Draw();
  }

  void Draw() {
    if (!painter_.HasPicture() || !Showing() || image_ == nullptr || (watch_ && watch_->Gone())) return;
    // The image holds the picture alone: the server takes whole rows of it from the shared
    // memory as they lie, and fills the bars itself.
    const PixelBuffer target = image_->Pixels(FitFourByThree(width_, height_));
    if (target.pixels == nullptr) return;
    // Where the server can repeat rows from the shared memory, a repeated row is written once.
    const Rect drawn = painter_.PaintPicture(target, width_, height_, image_->Format(),
                                             image_->RepeatsRows() ? &repeats_ : nullptr);
    if (!drawn.Empty()) image_->Show(drawn, repeats_);
  }

  bool OnKey(const XKeyEvent& key) {
    if (foreign_) return false;
    XKeyEvent copy = key;
    const KeySym symbol = XLookupKeysym(&copy, 0);
    if (IsFullscreenToggle(symbol, key.state)) {
      // A held key repeats its presses (no releases between them, detectable repeat): one toggle.
      if (toggleKey_ != key.keycode) ToggleFullScreen();
      toggleKey_ = key.keycode;
      return false;
    }
    return IsKeystroke(symbol);
  }

  // The close button asks through WM_DELETE_WINDOW; a ping is answered to the root.
  bool OnMessage(const XClientMessageEvent& message) {
    if (message.message_type != atoms_[kWmProtocols] || message.format != 32) return false;
    const Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == atoms_[kWmDeleteWindow]) return true;
    if (protocol == atoms_[kNetWmPing]) {
      XEvent reply;
      reply.xclient = message;
      reply.xclient.window = DefaultRootWindow(display_);
      XSendEvent(display_, reply.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
      XFlush(display_);
    }
    return false;
  }

  // Minimised: the window manager says hidden (_NET_WM_STATE) or iconic (WM_STATE).
  void ReadState() {
    const auto state = LongProperty(display_, window_, atoms_[kNetWmState], XA_ATOM);
    bool hidden = false, full = false;
    for (const unsigned long atom : state) {
      hidden = hidden || atom == atoms_[kNetWmStateHidden];
      full = full || atom == atoms_[kNetWmStateFullscreen];
    }
    const auto wmState = LongProperty(display_, window_, atoms_[kWmState], atoms_[kWmState]);
    const bool iconic = !wmState.empty() && wmState[0] == IconicState;
    const bool wasMinimised = minimised_;
    minimised_ = hidden || iconic;
    if (managed_ && full != fullScreen_) {
      fullScreen_ = full;
      HidePointer(full);
    }
    if (wasMinimised && !minimised_) Redraw();
  }

  void ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    HidePointer(fullScreen_);
    if (managed_) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window_;
      event.xclient.message_type = atoms_[kNetWmState];
      event.xclient.format = 32;
      event.xclient.data.l[0] = fullScreen_ ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
      event.xclient.data.l[1] = static_cast<long>(atoms_[kNetWmStateFullscreen]);
      event.xclient.data.l[3] = 1;  // from an application
      XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureNotifyMask | SubstructureRedirectMask,
                 &event);
    } else {
      const Rect r = fullScreen_ ? screen_ : windowed_;
      XMoveResizeWindow(display_, window_, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    }
    XFlush(display_);
  }

  // Whether a window manager that handles full screen (EWMH) runs.
  bool FullScreenSupported() {
    for (const unsigned long atom :
         LongProperty(display_, DefaultRootWindow(display_), atoms_[kNetSupported], XA_ATOM)) {
      if (atom == atoms_[kNetWmStateFullscreen]) return true;
    }
    return false;
  }

  void HidePointer(bool hide) {
    if (!hide) {
      XUndefineCursor(display_, window_);
      return;
    }
    if (blankCursor_ == None) {
      const char none[1] = {0};
      const Pixmap empty = XCreateBitmapFromData(display_, window_, none, 1, 1);
      XColor black{};
      blankCursor_ = XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
      XFreePixmap(display_, empty);
    }
    XDefineCursor(display_, window_, blankCursor_);
  }

  Frame FrameExtents() {
    const auto extents = LongProperty(display_, window_, atoms_[kNetFrameExtents], XA_CARDINAL);
    if (extents.size() < 4) return {};
    return {static_cast<int>(extents[0]), static_cast<int>(extents[1]), static_cast<int>(extents[2]),
            static_cast<int>(extents[3])};
  }

  // The picture as the window's icon (_NET_WM_ICON: width, height, then ARGB pixels as longs).
  void SetIcon() {
    std::vector<uint32_t> pixels(kIconWidth * kIconHeight);
    painter_.DrawIcon({pixels.data(), kIconWidth, kIconHeight, kIconWidth}, kOpaqueArgb);
    std::vector<unsigned long> icon{kIconWidth, kIconHeight};
    icon.insert(icon.end(), pixels.begin(), pixels.end());
    XChangeProperty(display_, window_, atoms_[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    XFlush(display_);
  }

  // From now on, errors about the foreign window say it is gone instead of ending the process.
  void WatchForeignWindow() {
    watch_.emplace();
    // A destroyed window that nothing is drawn into (hidden first) gives no error: its
    // DestroyNotify says it is gone.
    XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
    XSync(display_, False);
  }

  // A daemon destroys its window just after its SIGTERM, whose stop request then ends the
  // run as usual; a window still gone without one after the grace is a lost window.
  void EndIfGoneForGood() {
    const auto now = std::chrono::steady_clock::now();
    if (!goneSeen_) goneAt_ = now;
    goneSeen_ = true;
    if (now - goneAt_ >= kGraceAfterGone) EndOnLostX11Window(window_, display_);
  }

  Display* display_;
  Window window_;
  bool foreign_;
  bool realRoot_;
  Atom atoms_[kAtomCount];
  WindowPainter painter_;
  std::unique_ptr<X11Image> image_;
  std::vector<Span> repeats_;  // the runs of rows the last paint wrote once
  std::optional<ForeignWindowWatch> watch_;  // while someone else's window is drawn into
  int width_ = 0, height_ = 0;
  bool mapped_ = true;  // asked to map: drawn into until the server says otherwise
  bool minimised_ = false;
  bool obscured_ = false;
  bool managed_ = false;     // a window manager handles full screen
  bool fullScreen_ = false;
  Rect windowed_{}, screen_{};  // the sizes toggled between without a window manager
  unsigned toggleKey_ = 0;      // the full-screen key held down, whose repeats toggle nothing
  Cursor blankCursor_ = None;
  int presents_ = 0;
  bool goneSeen_ = false;
  std::chrono::steady_clock::time_point goneAt_;
};

}  // namespace

std::unique_ptr<Backend> OpenX11Window(const WindowSettings& settings, std::string* error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *error = "cannot open the X display";
    return nullptr;
  }
  Atom atoms[kAtomCount];
  InternAtoms(display, atoms);
  const bool foreign = settings.realRoot || settings.embedInto != 0;
  if (foreign) {
    const Window existing = ExistingWindow(display, settings.realRoot, settings.embedInto, error);
    if (existing == 0) {
      XCloseDisplay(display);
      return nullptr;
    }
    auto window = std::make_unique<X11Window>(display, existing, true, settings.realRoot, settings.filter, atoms);
    if (!window->Usable()) {
      *error = "the X11 window's visual is not true colour";
      return nullptr;
    }
    return window;
  }

  const OwnWindowPlace place = PlaceOwnWindow(display, atoms, settings.scale);
  const Window id = CreateOwnWindow(display, atoms, place.placed, settings.programName);
  auto window = std::make_unique<X11Window>(display, id, false, false, settings.filter, atoms);
  if (!window->Usable()) {
    *error = "the X server offers no true-colour visual";
    return nullptr;
  }
  window->StartFullScreen(settings.fullscreen, place.placed, place.monitor);
  XMapWindow(display, id);
  XFlush(display);
  if (place.clamped && !settings.fullscreen) window->FitFrameInto(settings.scale, place.usable);
  return window;
}
