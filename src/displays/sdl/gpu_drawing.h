// The GPU path: the 320 x 200 picture streamed as a texture, scaled by the GPU.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/backend.h"
#include "displays/display_settings.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SdlLibrary;

// Draws on a thread of its own, which owns the renderer and, while it runs, also pumps the
// window's events (SDL's renderer follows the window through them, on the pumping thread).
// With vsync each present blocks that thread until the display's refresh, never the caller's.
class GpuDrawing {
 public:
  // Starts drawing into window (made with SDL_WINDOW_OPENGL) through sdl, which must outlive
  // the drawing; null when no renderer can be made.
  static std::unique_ptr<GpuDrawing> Start(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync);
  // Runs what was posted, stops the thread and frees the renderer.
  ~GpuDrawing();

  // Hands over the picture for the next present; a newer one handed over before replaces it.
  void Show(const uint8_t* pixels, const std::array<Rgb8, 256>& palette);
  // Runs task on the drawing thread before its next present (SDL calls that touch the window).
  void Post(std::function<void()> task);

 private:
  GpuDrawing(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync);
  bool Open();
  void Run();
  void Draw();
  SDL_Texture* SharpSource(Rect rect);

  const SdlLibrary& sdl_;
  SDL_Window* window_;
  Filter filter_;
  bool vsync_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;   // the 320 x 200 picture, streamed
  SDL_Texture* upscaled_ = nullptr;  // sharp: the picture at whole multiples, then scaled linearly
  std::array<uint8_t, kScreenPixels> drawn_{};  // the drawing thread's copy
  std::array<Rgb8, 256> drawnPalette_{};

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::array<uint8_t, kScreenPixels> pending_{};
  std::array<Rgb8, 256> pendingPalette_{};
  bool fresh_ = false;  // pending_ is newer than drawn_
  bool stopping_ = false;
  std::vector<std::function<void()>> tasks_;

  std::thread thread_;
};
