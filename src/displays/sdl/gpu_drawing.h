// The GPU path: the picture's palette indices and palette as textures, drawn by OpenGL of our own.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/window_drawing/scaler.h"

struct SDL_Window;
struct SdlLibrary;
class GlPicture;

// Draws on a thread of its own, which owns the OpenGL context and, while it runs, also pumps
// the window's events, so that every SDL call on the window is made there. With vsync each
// swap blocks that thread until the display's refresh, never the caller's.
class GpuDrawing {
 public:
  // Starts drawing into window (made with SDL_WINDOW_OPENGL) through sdl, which must outlive
  // the drawing; null when no OpenGL 2.1 context, shader or texture can be made.
  static std::unique_ptr<GpuDrawing> Start(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync);
  // Runs what was posted, stops the thread and frees the context.
  ~GpuDrawing();

  // Hands over what picture changed for the next swap: the changes of pictures handed over
  // before it is drawn add up, so only the newest is drawn and nothing is lost.
  void Show(const Picture& picture);
  // Draws the last picture again at the next swap (the window's pixels were lost).
  void Redraw();
  // Runs task on the drawing thread before its next swap (SDL calls that touch the window).
  void Post(std::function<void()> task);

 private:
  GpuDrawing(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync);
  bool Open();
  void Run();
  void Draw();

  const SdlLibrary& sdl_;
  SDL_Window* window_;
  Filter filter_;
  bool vsync_;
  void* context_ = nullptr;  // SDL_GLContext
  std::unique_ptr<GlPicture> picture_;
  std::array<uint8_t, kScreenPixels> drawn_{};  // the drawing thread's copy, uploaded from
  std::array<Rgb8, 256> drawnPalette_{};

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::array<uint8_t, kScreenPixels> pending_{};
  std::array<Rgb8, 256> pendingPalette_{};
  Rect pendingChanged_{0, 0, 0, 0};  // the pixels of pending_ newer than drawn_
  bool pendingPaletteNew_ = false;
  bool fresh_ = false;  // something is to be drawn
  bool stopping_ = false;
  std::vector<std::function<void()>> tasks_;

  std::thread thread_;
};
