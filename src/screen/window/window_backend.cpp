#include "screen/window/window_backend.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstring>

#include "screen/window/scaler.h"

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

// Draws through the window surface with our own scaler: on a software-rendered display
// this costs a fraction of what an OpenGL texture path does.
class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(SDL_Window* window) : window_(window) {}
  ~WindowBackend() override { Close(); }

  void Present(const Picture& picture) override {
    std::memcpy(pixels_.data(), picture.pixels, pixels_.size());
    palette_ = picture.palette;
    hasPicture_ = true;
    Draw();
  }

  bool PollKeystroke() override {
    bool keystroke = false;
    SDL_Event event;
    while (window_ != nullptr && SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) keystroke = true;
      if (event.type == SDL_KEYDOWN && IsKeystroke(event.key.keysym.scancode)) keystroke = true;
      if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) surfaceStale_ = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Draw();
        }
      }
    }
    return keystroke;
  }

  void Close() override {
    if (window_ == nullptr) return;
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

 private:
  void Draw() {
    if (!hasPicture_ || window_ == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_Surface* target = surface;
    if (surface->format->BytesPerPixel != 4) {
      if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
        SDL_FreeSurface(staging_);
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (staging_ == nullptr) return;
      }
      target = staging_;
    }
    if (surfaceStale_ || target->w != width_ || target->h != height_) {
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
      width_ = target->w;
      height_ = target->h;
      surfaceStale_ = false;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i] = SDL_MapRGB(target->format, palette_[i].red, palette_[i].green, palette_[i].blue);
    }
    const Picture picture{pixels_.data(), palette_, kWholeScreen, true};
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    ScaleNearest(picture, colours, static_cast<uint32_t*>(target->pixels), target->pitch / 4,
                 FitFourByThree(target->w, target->h));
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window_);
  }

  SDL_Window* window_;
  SDL_Surface* staging_ = nullptr;
  std::array<uint8_t, kScreenPixels> pixels_{};
  std::array<Rgb8, 256> palette_{};
  bool hasPicture_ = false;
  bool surfaceStale_ = true;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Backend> OpenWindow(const WindowSettings& settings, std::string* error) {
  // The layer handles the stop signals itself, and the window surface is drawn in software.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, settings.driver.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        settings.scale * 320, settings.scale * 240, flags);
  if (window == nullptr) {
    *error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowBackend>(window);
}
