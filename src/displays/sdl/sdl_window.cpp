#include "displays/sdl/sdl_window.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "displays/sdl/gpu_drawing.h"
#include "displays/sdl/sdl_library.h"
#include "displays/window_drawing/quiet_standard_error.h"
#include "displays/window_drawing/window_painter.h"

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

bool IsFullScreen(const SdlLibrary& sdl, SDL_Window* window) {
  return (sdl.SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

PixelFormat FormatOf(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return FormatOfMasks(f->Rmask, f->Gmask, f->Bmask, f->Amask);
}

// An SDL window: on a hardware renderer the picture goes to GpuDrawing, whose thread then
// owns every SDL call on the window; else (or where no OpenGL context can be made) it is drawn
// into the window surface by our own scaler (SDL's Wayland driver backs that surface with a
// renderer). It keeps the SDL
// it was opened with for as long as it lives.
class WindowBackend final : public Backend {
 public:
  WindowBackend(std::unique_ptr<const SdlLibrary> sdl, SDL_Window* window, Filter filter, DrawingChoice drawing)
      : library_(std::move(sdl)), sdl_(*library_), window_(window), painter_(filter) {
    sdl_.SDL_ShowCursor(IsFullScreen(sdl_, window_) ? SDL_DISABLE : SDL_ENABLE);
    if (drawing.path == DrawingPath::GpuTexture) {
      gpu_ = GpuDrawing::Start(sdl_, window_, filter, drawing.pacing == Pacing::DisplayVsync);
    }
    // The surface is made and shown black now, before the effect's loop keeps time: its
    // first use costs the compositor a frame or so (and starts libdecor's decorations).
    SDL_Surface* surface = gpu_ == nullptr ? sdl_.SDL_GetWindowSurface(window_) : nullptr;
    if (surface != nullptr && surface->format->BytesPerPixel == 4) {
      if (SDL_MUSTLOCK(surface)) sdl_.SDL_LockSurface(surface);
      for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        std::fill(row, row + surface->w, FormatOf(surface).opaque);
      }
      if (SDL_MUSTLOCK(surface)) sdl_.SDL_UnlockSurface(surface);
      const SDL_Rect all{0, 0, surface->w, surface->h};
      sdl_.SDL_UpdateWindowSurfaceRects(window_, &all, 1);
    }
  }
  ~WindowBackend() override { Close(); }

  void Present(const Picture& picture) override {
    painter_.Take(picture);
    if (++presents_ == kPresentsBeforeIcon) SetIcon();
    if (gpu_ != nullptr) {
      gpu_->Show(picture);
    } else {
      Draw();
    }
  }

  bool PollKeystroke() override {
    bool keystroke = false;
    SDL_Event event;
    while (window_ != nullptr && NextEvent(&event)) {
      if (event.type == SDL_QUIT) keystroke = true;
      if (event.type == SDL_KEYDOWN) {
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
          Redraw();
        }
      }
    }
    return keystroke;
  }

  void Close() override {
    if (window_ == nullptr) return;
    gpu_.reset();
    sdl_.SDL_FreeSurface(staging_);
    staging_ = nullptr;
    sdl_.SDL_DestroyWindow(window_);
    window_ = nullptr;
    sdl_.SDL_Quit();
  }

  bool Showing() const override { return window_ != nullptr && !HiddenOrMinimised(sdl_, window_); }

 private:
  // The GPU path's thread pumps the events; here they are only taken from SDL's queue.
  bool NextEvent(SDL_Event* event) {
    if (gpu_ != nullptr) return sdl_.SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    return sdl_.SDL_PollEvent(event) != 0;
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
    painter_.PixelsLost();
    OnWindowThread([&sdl = sdl_, window = window_] {
      const bool leaving = IsFullScreen(sdl, window);
      sdl.SDL_SetWindowFullscreen(window, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      sdl.SDL_ShowCursor(leaving ? SDL_ENABLE : SDL_DISABLE);
    });
  }

  void SetIcon() {
    SDL_Surface* icon =
        sdl_.SDL_CreateRGBSurfaceWithFormat(0, kIconWidth, kIconHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    if (icon == nullptr) return;
    painter_.DrawIcon({static_cast<uint32_t*>(icon->pixels), kIconWidth, kIconHeight, icon->pitch / 4},
                      FormatOf(icon));
    OnWindowThread([&sdl = sdl_, window = window_, icon] {
      sdl.SDL_SetWindowIcon(window, icon);
      sdl.SDL_FreeSurface(icon);
    });
  }

  // The 32-bit surface the painter draws into: the window's own, or a staging copy for other depths.
  SDL_Surface* Target(SDL_Surface* surface) {
    if (surface->format->BytesPerPixel == 4) return surface;
    if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
      sdl_.SDL_FreeSurface(staging_);
      staging_ = sdl_.SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    }
    return staging_;
  }

  // Draws the whole picture again: the window's pixels were lost.
  void Redraw() {
    if (gpu_ != nullptr) {
      gpu_->Redraw();
      return;
    }
    painter_.PixelsLost();
    Draw();
  }

  // Draws what changed into the window surface.
  void Draw() {
    if (!painter_.HasPicture() || window_ == nullptr || HiddenOrMinimised(sdl_, window_)) return;
    SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window_);
    SDL_Surface* target = surface != nullptr ? Target(surface) : nullptr;
    if (target == nullptr) return;
    if (SDL_MUSTLOCK(target)) sdl_.SDL_LockSurface(target);
    const Rect drawn =
        painter_.Paint({static_cast<uint32_t*>(target->pixels), target->w, target->h, target->pitch / 4},
                       FormatOf(target));
    if (SDL_MUSTLOCK(target)) sdl_.SDL_UnlockSurface(target);
    if (drawn.Empty()) return;
    SDL_Rect area{drawn.x, drawn.y, drawn.width, drawn.height};
    if (target != surface) sdl_.SDL_UpperBlit(target, &area, surface, &area);
    sdl_.SDL_UpdateWindowSurfaceRects(window_, &area, 1);
  }

  std::unique_ptr<const SdlLibrary> library_;  // first: the last member to go
  const SdlLibrary& sdl_;
  SDL_Window* window_;
  WindowPainter painter_;
  std::unique_ptr<GpuDrawing> gpu_;  // null: the window surface
  SDL_Surface* staging_ = nullptr;
  int presents_ = 0;
};

// A window made as large as the usable area shrinks so that its frame (title bar and
// borders, known once the window manager has framed it) fits there too.
void FitFrameInto(const SdlLibrary& sdl, SDL_Window* window, int scale, const SDL_Rect& usable) {
  constexpr int kPatienceMs = 300;  // with no window manager there is no frame to wait for
  Frame frame;
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    sdl.SDL_PumpEvents();
    if (sdl.SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
        frame.top + frame.bottom + frame.left + frame.right > 0) {
      const Rect area = NewWindowArea(scale, {usable.x, usable.y, usable.w, usable.h}, frame);
      sdl.SDL_SetWindowSize(window, area.width, area.height);
      sdl.SDL_SetWindowPosition(window, area.x, area.y);
      return;
    }
    sdl.SDL_Delay(10);
  }
}

// The decorations SDL's Wayland windows get, which SDL 2.26 cannot report there
// (SDL_GetWindowBordersSize is not supported on Wayland): libdecor's cairo plugin, the one
// Debian ships, draws a 24-point title bar above the content and nothing else inside the
// window's geometry. Compositors that say how large a window may be (xdg-shell's configure
// bounds) are not asked by SDL 2.26 either, so the output's size less this is the room.
constexpr Frame kWaylandDecorations{0, 0, 24, 0};

}  // namespace

std::unique_ptr<Backend> OpenSdlWindow(const WindowSettings& settings, const std::string& driver,
                                       DrawingChoice drawing, std::string* error) {
  std::unique_ptr<const SdlLibrary> library = LoadSdl(error);
  if (library == nullptr) return nullptr;
  const SdlLibrary& sdl = *library;
  const bool wayland = driver == "wayland";
  // libdecor, which SDL's Wayland windows use, talks on standard error.
  std::optional<QuietStandardError> quiet;
  if (wayland) quiet.emplace();
  // The layer handles the stop signals itself, and the window surface is drawn in software;
  // SDL's Wayland driver has no window surface of its own, only one a renderer provides.
  sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
  sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = sdl.SDL_GetError();
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (drawing.path == DrawingPath::GpuTexture) flags |= SDL_WINDOW_OPENGL;
  SDL_Rect usable{0, 0, settings.scale * 320, settings.scale * 240};
  sdl.SDL_GetDisplayUsableBounds(0, &usable);
  const Rect area =
      NewWindowArea(settings.scale, {usable.x, usable.y, usable.w, usable.h}, wayland ? kWaylandDecorations : Frame{});
  const bool clamped = area.width != settings.scale * 320;
  SDL_Window* window = sdl.SDL_CreateWindow(settings.programName.c_str(), clamped ? area.x : SDL_WINDOWPOS_CENTERED,
                                            clamped ? area.y : SDL_WINDOWPOS_CENTERED, area.width, area.height, flags);
  if (window == nullptr) {
    *error = sdl.SDL_GetError();
    sdl.SDL_Quit();
    return nullptr;
  }
  // On Wayland the frame is known beforehand; on X11 the window manager's frame is waited for.
  if (clamped && !settings.fullscreen && !wayland) FitFrameInto(sdl, window, settings.scale, usable);
  return std::make_unique<WindowBackend>(std::move(library), window, settings.filter, drawing);
}

