#include "screen/window/window_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "screen/window/display_connection.h"
#include "screen/window/drawing_path.h"
#include "screen/window/gpu_drawing.h"
#include "screen/window/scaler.h"
#include "screen/window/shared_image.h"
#include "screen/wayland/seatless_window.h"

namespace {

// Modifier and lock keys alone are no keystroke on a PC keyboard.
bool IsKeystroke(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE: case SDL_SCANCODE_UNKNOWN:
      return false;
    default:
      return true;
  }
}

// Alt+Enter and F11 belong to the window: they toggle full screen.
bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code == SDL_SCANCODE_F11) return true;
  return (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
}

// How many presents (about a second of the adapter's refreshes) pass before the picture becomes the icon.
constexpr int kPresentsBeforeIcon = 70;
constexpr int kIconWidth = 64, kIconHeight = 48;

// How long a destroyed foreign window waits for the stop request that a daemon sends first.
constexpr Uint64 kGraceAfterGoneMs = 250;

bool IsFullScreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

// The window of someone else's being drawn into, and whether the X server has said it is gone.
// Xlib's error handler is one per process and takes no context, hence these.
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> watchedWindowGone{false};
XErrorHandler handlerBeforeWatch = nullptr;

// While a foreign window is watched, it and the root are the only windows SDL works with,
// so an unknown window or drawable means its owner destroyed it (a screensaver daemon does,
// right after it sends SIGTERM; SDL's requests about it then fail, some naming other ids).
// Anything else goes to the handler installed before.
int OnXError(Display* display, XErrorEvent* event) {
  if (watchedWindow != 0 && (event->error_code == BadWindow || event->error_code == BadDrawable)) {
    watchedWindowGone = true;
    return 0;
  }
  return handlerBeforeWatch != nullptr ? handlerBeforeWatch(display, event) : 0;
}

// SDL's X connection and the X id of its window; null display when it is not X11.
std::pair<Display*, unsigned long> X11Handles(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {nullptr, 0};
  return {info.info.x11.display, info.info.x11.window};
}

// Draws through the window surface with our own scaler (on a software-rendered display
// this costs a fraction of what an OpenGL texture path does), or on a hardware renderer
// hands the picture to GpuDrawing, whose thread then owns every SDL call on the window.
class WindowBackend final : public Backend {
 public:
  WindowBackend(SDL_Window* window, Filter filter, bool embedded, bool realRoot, DrawingChoice drawing, int refreshHz)
      : window_(window), filter_(filter), embedded_(embedded), realRoot_(realRoot) {
    if (embedded_) WatchForeignWindow();
    SDL_ShowCursor(IsFullScreen(window_) ? SDL_DISABLE : SDL_ENABLE);
    if (drawing.path == DrawingPath::GpuTexture) {
      gpu_ = GpuDrawing::Start(window_, filter_, drawing.pacing == Pacing::DisplayVsync, refreshHz);
    }
    if (gpu_ == nullptr && !embedded_) shared_ = SharedImage::Open(window_);
    // The surface (memory shared with the X server) is made and shown black now, before the
    // effect's loop keeps time: the first use of it costs the server a refresh or so.
    if (SDL_Surface* surface = gpu_ == nullptr ? Surface() : nullptr) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      Update(surface, {0, 0, surface->w, surface->h});
    }
  }
  ~WindowBackend() override { Close(); }

  void Present(const Picture& picture) override {
    CopyChangedRows(picture, pixels_.data());
    palette_ = picture.palette;
    if (picture.paletteChanged || !hasPicture_) wholeStale_ = true;
    changed_ = Union(changed_, picture.changedPixels);
    hasPicture_ = true;
    if (++presents_ == kPresentsBeforeIcon && !embedded_) SetIcon();
    Draw();
  }

  bool PollKeystroke() override {
    bool keystroke = false;
    SDL_Event event;
    while (window_ != nullptr && NextEvent(&event)) {
      if (event.type == SDL_QUIT) keystroke = true;
      if (event.type == SDL_SYSWMEVENT && xWindow_ != 0 && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == xWindow_) watchedWindowGone = true;
      }
      if (event.type == SDL_KEYDOWN && !embedded_) {
        if (IsFullscreenToggle(event.key)) {
          if (event.key.repeat == 0) ToggleFullScreen();
        } else if (IsKeystroke(event.key.keysym.scancode)) {
          keystroke = true;
        }
      }
      if (event.type == SDL_WINDOWEVENT) {
        const auto what = event.window.event;
        if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED ||
            what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN) {
          surfaceStale_ = true;
          Draw();
        }
      }
    }
    if (embedded_ && watchedWindowGone) EndIfGoneForGood();
    return keystroke;
  }

  void Close() override {
    if (window_ == nullptr) return;
    gpu_.reset();
    shared_.reset();
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
    if (embedded_) SettleForeignWindow();
    SDL_DestroyWindow(window_);
    if (embedded_) ReleaseForeignWindow();
    window_ = nullptr;
    SDL_Quit();
  }

 private:
  // From now on, errors about the foreign window say it is gone instead of ending the process.
  void WatchForeignWindow() {
    std::tie(xDisplay_, xWindow_) = X11Handles(window_);
    if (xDisplay_ == nullptr) return;
    watchedWindow = xWindow_;
    watchedWindowGone = false;
    handlerBeforeWatch = XSetErrorHandler(OnXError);
    // A destroyed window that nothing is drawn into (hidden first) gives no error: its
    // DestroyNotify, among X's own events, says it is gone.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  // A daemon destroys its window just after its SIGTERM, whose stop request then ends the
  // run as usual; a window still gone without one after the grace is a lost window.
  void EndIfGoneForGood() {
    const Uint64 now = SDL_GetTicks64();
    if (goneAt_ == 0) goneAt_ = now;
    if (now - goneAt_ >= kGraceAfterGoneMs) EndOnLostWindow(xWindow_, DisplayString(xDisplay_));
  }

  // Has the X server answer every drawing request while the watch still takes its errors.
  void SettleForeignWindow() {
    if (xDisplay_ != nullptr) XSync(xDisplay_, False);
  }

  // After --root on the real root, the desktop shows its own background again; then the
  // watch ends, before SDL closes the connection.
  void ReleaseForeignWindow() {
    if (xDisplay_ == nullptr) return;
    if (realRoot_) XClearArea(xDisplay_, xWindow_, 0, 0, 0, 0, True);
    XSync(xDisplay_, False);
    XSetErrorHandler(handlerBeforeWatch);
    watchedWindow = 0;
    xDisplay_ = nullptr;
  }

  static Rect Union(Rect a, Rect b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
  }

  // The GPU path's thread pumps the events; here they are only taken from SDL's queue.
  bool NextEvent(SDL_Event* event) {
    if (gpu_ != nullptr) return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    return SDL_PollEvent(event) != 0;
  }

  // Runs task where SDL calls on the window belong: the GPU path's thread, or here.
  void OnWindowThread(std::function<void()> task) {
    if (gpu_ != nullptr) {
      gpu_->Post(std::move(task));
    } else {
      task();
    }
  }

  void ToggleFullScreen() {
    surfaceStale_ = true;
    OnWindowThread([window = window_] {
      const bool leaving = IsFullScreen(window);
      SDL_SetWindowFullscreen(window, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      SDL_ShowCursor(leaving ? SDL_ENABLE : SDL_DISABLE);
    });
  }

  bool Showing() const override { return window_ != nullptr && Visible(); }

  // Hidden or minimised, nothing is drawn; what changed meanwhile is drawn when it shows again.
  bool Visible() const {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  }

  void SetIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kIconWidth, kIconHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    if (icon == nullptr) return;
    const ScalePlan plan = MakeScalePlan(Filter::Linear, {0, 0, kIconWidth, kIconHeight});
    uint32_t colours[256];
    MapColours(icon, colours);
    ScalePicture({pixels_.data(), palette_, kWholeScreen, true}, colours, plan, static_cast<uint32_t*>(icon->pixels),
                 icon->pitch / 4, plan.rect);
    OnWindowThread([window = window_, icon] {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    });
  }

  void MapColours(const SDL_Surface* target, uint32_t (&colours)[256]) const {
    for (int i = 0; i < 256; ++i) {
      colours[i] = SDL_MapRGB(target->format, palette_[i].red, palette_[i].green, palette_[i].blue);
    }
  }

  // The 32-bit surface the scaler draws into: the window's own, or a staging copy for other depths.
  SDL_Surface* Target(SDL_Surface* surface) {
    if (surface->format->BytesPerPixel == 4) return surface;
    if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
      SDL_FreeSurface(staging_);
      staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    }
    return staging_;
  }

  void Draw() {
    if (!hasPicture_ || window_ == nullptr || (embedded_ && watchedWindowGone)) return;
    if (gpu_ != nullptr) {
      gpu_->Show(pixels_.data(), palette_);
      return;
    }
    if (!Visible()) return;
    SDL_Surface* surface = Surface();
    if (surface == nullptr) return;
    SDL_Surface* target = Target(surface);
    if (target == nullptr) return;
    const bool resized = target->w != width_ || target->h != height_;
    if (resized) {
      plan_ = MakeScalePlan(filter_, FitFourByThree(target->w, target->h));
      width_ = target->w;
      height_ = target->h;
    }
    // Each pixel is drawn once: the bars only when the surface is new, the picture whole
    // only for a new palette (recoloured from the map while the pixels stay), else what changed.
    const bool bars = surfaceStale_ || resized;
    const bool whole = bars || wholeStale_;
    const bool pixelsChanged = resized || !changed_.Empty();
    if (pixelsChanged) mapStale_ = true;
    const Rect clip = whole ? plan_.rect : DestinationOf(plan_, changed_);
    changed_ = {0, 0, 0, 0};
    surfaceStale_ = wholeStale_ = false;
    if (clip.Empty() && !bars) return;
    uint32_t colours[256];
    MapColours(target, colours);
    if (bars) FillBars(target);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    auto* pixels = static_cast<uint32_t*>(target->pixels);
    if (whole && !pixelsChanged) {
      // A new palette alone: the map is built once for these pixels and serves every palette.
      if (mapStale_) map_.Build(pixels_.data(), plan_);
      mapStale_ = false;
      map_.Draw(colours, plan_, pixels, target->pitch / 4);
    } else {
      ScalePicture({pixels_.data(), palette_, kWholeScreen, true}, colours, plan_, pixels, target->pitch / 4, clip);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_Rect area{bars ? 0 : clip.x, bars ? 0 : clip.y, bars ? target->w : clip.width, bars ? target->h : clip.height};
    if (target != surface) SDL_BlitSurface(target, &area, surface, &area);
    Update(surface, area);
  }

  // The window's pixels: the shared image where the X server allows one, else SDL's surface.
  SDL_Surface* Surface() {
    if (shared_ != nullptr) {
      int width = 0, height = 0;
      SDL_GetWindowSize(window_, &width, &height);
      if (SDL_Surface* surface = shared_->Surface(width, height)) return surface;
      shared_.reset();
    }
    return SDL_GetWindowSurface(window_);
  }

  // Shows area of the window's pixels.
  void Update(SDL_Surface*, const SDL_Rect& area) {
    if (shared_ != nullptr) {
      shared_->Show(area);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    }
  }

  // Blackens the surface around the picture's rectangle.
  void FillBars(SDL_Surface* target) const {
    const Rect& r = plan_.rect;
    const SDL_Rect bars[] = {{0, 0, target->w, r.y},
                             {0, r.y + r.height, target->w, target->h - r.y - r.height},
                             {0, r.y, r.x, r.height},
                             {r.x + r.width, r.y, target->w - r.x - r.width, r.height}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, SDL_MapRGB(target->format, 0, 0, 0));
    }
  }

  SDL_Window* window_;
  Filter filter_;
  bool embedded_;  // drawing into someone else's window: no keys, no icon, no full screen
  bool realRoot_;  // that window is the real root, whose background is restored at the end
  Display* xDisplay_ = nullptr;  // SDL's X connection while a foreign window is watched
  unsigned long xWindow_ = 0;
  Uint64 goneAt_ = 0;  // when the watched window was first seen gone, in SDL's milliseconds
  std::unique_ptr<GpuDrawing> gpu_;  // null: the window surface
  std::unique_ptr<SharedImage> shared_;  // the window surface without a round trip, on local X
  SDL_Surface* staging_ = nullptr;
  std::array<uint8_t, kScreenPixels> pixels_{};
  std::array<Rgb8, 256> palette_{};
  bool hasPicture_ = false;
  int presents_ = 0;
  Rect changed_{0, 0, 0, 0};  // source pixels changed since the last draw
  bool wholeStale_ = true;    // the palette changed since the last draw
  bool surfaceStale_ = true;  // the surface was resized or exposed: bars and all are redrawn
  int width_ = 0, height_ = 0;
  ScalePlan plan_;
  RecolourMap map_;
  bool mapStale_ = true;  // the pixels or the plan changed since the map was built
};

// Asks the X server to report size changes and exposures of a window made by someone else,
// so the picture follows its size (SDL selects none of them on such a window).
void FollowExistingWindow(SDL_Window* window) {
  const auto [display, id] = X11Handles(window);
  if (display == nullptr) return;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, id, &attributes) == 0) return;
  XSelectInput(display, id, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
}

// A window made as large as the usable area shrinks so that its frame (title bar and
// borders, known once the window manager has framed it) fits there too.
void FitFrameInto(SDL_Window* window, int scale, const SDL_Rect& usable) {
  constexpr int kPatienceMs = 300;  // with no window manager there is no frame to wait for
  Frame frame;
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
        frame.top + frame.bottom + frame.left + frame.right > 0) {
      const Rect area = NewWindowArea(scale, {usable.x, usable.y, usable.w, usable.h}, frame);
      SDL_SetWindowSize(window, area.width, area.height);
      SDL_SetWindowPosition(window, area.x, area.y);
      return;
    }
    SDL_Delay(10);
  }
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The X display named by DISPLAY, "" when there is none.
std::string X11DisplayName() {
  const char* name = XDisplayName(nullptr);
  return name != nullptr ? name : "";
}

// Whether the X server offers direct rendering (DRI2 or DRI3), asked on a connection of
// our own, which costs a millisecond where loading OpenGL costs a tenth of a second.
bool X11DirectRendering() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}

// The window to draw into: the root window when root, else id once the X server knows it;
// 0 with *error set when there is none.
uint64_t ExistingWindow(bool root, uint64_t id, std::string* error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *error = "cannot open the X display";
    return 0;
  }
  if (root) id = DefaultRootWindow(display);
  // Xlib's own handler would end the process on an unknown window.
  const auto previousHandler = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes;
  const bool known = XGetWindowAttributes(display, id, &attributes) != 0;
  // A window made for input only has nothing to draw on.
  if (!known || attributes.c_class == InputOnly) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(id));
    *error = known ? std::string("the X11 window ") + hex + " takes input only and cannot be drawn in"
                   : std::string("there is no X11 window ") + hex;
    id = 0;
  }
  XSetErrorHandler(previousHandler);
  XCloseDisplay(display);
  return id;
}

}  // namespace

std::unique_ptr<Backend> OpenWindow(const WindowSettings& settings, std::string* error) {
  const bool embedded = settings.root || settings.embedInto != 0;
  if (embedded && settings.driver != "x11") {
    *error = "drawing into an existing window needs X11 (DISPLAY)";
    return nullptr;
  }
  const uint64_t existing = embedded ? ExistingWindow(settings.root, settings.embedInto, error) : 0;
  if (embedded && existing == 0) return nullptr;
  const bool wayland = settings.driver == "wayland";
  if (wayland && WaylandHasSeat() == false) {
    return OpenSeatlessWaylandWindow(settings.title, settings.scale, settings.fullscreen, settings.filter, error);
  }
  // libdecor, which SDL's Wayland windows use, talks on standard error.
  std::optional<QuietStandardError> quiet;
  if (wayland) quiet.emplace();
  // The layer handles the stop signals itself, and the window surface is drawn in software;
  // SDL's Wayland driver has no window surface of its own, only one a renderer provides.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, settings.driver.c_str());
  const bool x11 = settings.driver == "x11";
  const bool worthProbing =
      !embedded && MayHaveHardwareRenderer(settings.driver, x11 ? X11DisplayName() : "", x11 && X11DirectRendering());
  const RendererProbe probe = worthProbing ? ProbeRenderer() : RendererProbe{};
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  // Someone else's window keeps the visual it was made with, so it gets the window surface.
  DrawingChoice drawing{DrawingPath::WindowSurface, Pacing::Timer};
  int refreshHz = 0;
  if (!embedded) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) refreshHz = mode.refresh_rate;
    drawing = ChooseDrawing(probe.hardware, refreshHz, probe.vsync);
  }
  SDL_Window* window = nullptr;
  if (embedded) {
    // SDL would mark someone else's window as a drop target (XdndAware).
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(existing)));
    if (window != nullptr) FollowExistingWindow(window);
  } else {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (drawing.path == DrawingPath::GpuTexture) flags |= SDL_WINDOW_OPENGL;
    SDL_Rect usable{0, 0, settings.scale * 320, settings.scale * 240};
    SDL_GetDisplayUsableBounds(0, &usable);
    const Rect area = NewWindowArea(settings.scale, {usable.x, usable.y, usable.w, usable.h}, {});
    const bool clamped = area.width != settings.scale * 320;
    window = SDL_CreateWindow(settings.title.c_str(), clamped ? area.x : SDL_WINDOWPOS_CENTERED,
                              clamped ? area.y : SDL_WINDOWPOS_CENTERED, area.width, area.height, flags);
    if (window != nullptr && clamped && !settings.fullscreen) FitFrameInto(window, settings.scale, usable);
  }
  if (window == nullptr) {
    *error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowBackend>(window, settings.filter, embedded, settings.root, drawing, refreshHz);
}
