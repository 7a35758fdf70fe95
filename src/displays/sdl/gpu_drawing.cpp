#include "displays/sdl/gpu_drawing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <string>

#include "displays/sdl/drawing_path.h"
#include "displays/window_drawing/scaler.h"
#include "displays/sdl/sdl_library.h"
#include "displays/window_drawing/window_painter.h"

namespace {

// GL_RENDERER of the current OpenGL context, "" when there is none.
std::string CurrentGlRenderer(const SdlLibrary& sdl) {
  if (sdl.SDL_GL_GetCurrentContext() == nullptr) return "";
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(sdl.SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// What a renderer on a hidden window of its own is, in this process.
RendererProbe ProbeHere(const SdlLibrary& sdl) {
  RendererProbe probe;
  SDL_Window* window = sdl.SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (window == nullptr) return probe;
  SDL_Renderer* renderer = sdl.SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  SDL_RendererInfo info;
  if (renderer != nullptr && sdl.SDL_GetRendererInfo(renderer, &info) == 0) {
    probe.hardware = (info.flags & SDL_RENDERER_ACCELERATED) != 0 && !IsSoftwareRasteriser(info.name, CurrentGlRenderer(sdl));
    probe.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  SDL_DisplayMode mode;
  if (sdl.SDL_GetDesktopDisplayMode(0, &mode) == 0) probe.refreshHz = mode.refresh_rate;
  if (renderer != nullptr) sdl.SDL_DestroyRenderer(renderer);
  sdl.SDL_DestroyWindow(window);
  return probe;
}

}  // namespace

// In a child process, so that a software rasteriser's library (some 70 MB resident) and
// its worker threads, which stay once loaded, never enter this one. Before SDL_Init: the
// child must make its own connection to the display.
RendererProbe ProbeRenderer(const std::string& driver) {
  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(answer[0]);
    // The child has nothing to say (libdecor, which SDL's Wayland driver uses, would).
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    std::string error;
    const std::unique_ptr<const SdlLibrary> sdl = LoadSdl(&error);
    if (sdl != nullptr) sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    const bool initialised = sdl != nullptr && sdl->SDL_Init(SDL_INIT_VIDEO) == 0;
    const RendererProbe probe = initialised ? ProbeHere(*sdl) : RendererProbe{};
    if (initialised) sdl->SDL_Quit();
    _exit(write(answer[1], &probe, sizeof probe) == sizeof probe ? 0 : 1);
  }
  close(answer[1]);
  RendererProbe probe;
  pollfd readable{answer[0], POLLIN, 0};
  constexpr int kPatienceMs = 5000;  // a display driver that hangs does not hold up the program
  if (child > 0 && poll(&readable, 1, kPatienceMs) == 1 && read(answer[0], &probe, sizeof probe) != sizeof probe) {
    probe = {};
  }
  close(answer[0]);
  if (child > 0) {
    kill(child, SIGKILL);  // done or stuck, it has nothing left to do
    waitpid(child, nullptr, 0);
  }
  return probe;
}

GpuDrawing::GpuDrawing(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync)
    : sdl_(sdl), window_(window), filter_(filter), vsync_(vsync) {}

std::unique_ptr<GpuDrawing> GpuDrawing::Start(const SdlLibrary& sdl, SDL_Window* window, Filter filter, bool vsync) {
  std::unique_ptr<GpuDrawing> drawing(new GpuDrawing(sdl, window, filter, vsync));
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  drawing->thread_ = std::thread([raw = drawing.get(), opened = std::move(opened)]() mutable {
    const bool ok = raw->Open();
    opened.set_value(ok);
    if (ok) raw->Run();
  });
  if (result.get()) return drawing;
  drawing->thread_.join();
  return nullptr;
}

GpuDrawing::~GpuDrawing() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void GpuDrawing::Show(const uint8_t* pixels, const std::array<Rgb8, 256>& palette) {
  {
    std::lock_guard lock(mutex_);
    std::copy(pixels, pixels + kScreenPixels, pending_.begin());
    pendingPalette_ = palette;
    fresh_ = true;
  }
  wake_.notify_one();
}

void GpuDrawing::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

// On the drawing thread, so that the OpenGL context is current there.
bool GpuDrawing::Open() {
  renderer_ = sdl_.SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (renderer_ != nullptr) {
    picture_ = sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
  }
  if (picture_ == nullptr) {
    if (renderer_ != nullptr) sdl_.SDL_DestroyRenderer(renderer_);
    return false;
  }
  sdl_.SDL_SetTextureScaleMode(picture_, filter_ == Filter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return true;
}

// Sleeps until a picture or a task arrives, or a while passes; pumps the events, runs the
// tasks, draws the newest picture. Nothing is drawn while the window is hidden or minimised.
void GpuDrawing::Run() {
  // Pictures wake the thread while the window is shown, so it wakes about once a picture and
  // pumps keys at that pace; hidden, twice a second is enough to see a restore or a close.
  constexpr auto kShownPump = std::chrono::milliseconds(100);
  constexpr auto kHiddenPump = std::chrono::milliseconds(500);
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto pump = HiddenOrMinimised(sdl_, window_) ? kHiddenPump : kShownPump;
    wake_.wait_for(lock, pump, [this] { return stopping_ || fresh_ || !tasks_.empty(); });
    std::vector<std::function<void()>> tasks = std::move(tasks_);
    tasks_.clear();
    const bool stop = stopping_, draw = fresh_;
    if (draw) {
      drawn_ = pending_;
      drawnPalette_ = pendingPalette_;
      fresh_ = false;
    }
    lock.unlock();
    for (auto& task : tasks) task();
    if (stop) break;
    sdl_.SDL_PumpEvents();
    if (draw && !HiddenOrMinimised(sdl_, window_)) Draw();
    lock.lock();
  }
  if (upscaled_ != nullptr) sdl_.SDL_DestroyTexture(upscaled_);
  sdl_.SDL_DestroyTexture(picture_);
  sdl_.SDL_DestroyRenderer(renderer_);
}

void GpuDrawing::Draw() {
  void* texels = nullptr;
  int pitch = 0;
  if (sdl_.SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return;
  uint32_t colours[256];
  PackColours(drawnPalette_, kOpaqueArgb, colours);
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + static_cast<ptrdiff_t>(y) * pitch);
    const uint8_t* source = drawn_.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
  }
  sdl_.SDL_UnlockTexture(picture_);

  int width = 0, height = 0;
  sdl_.SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Rect rect = FitFourByThree(width, height);
  sdl_.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_.SDL_RenderClear(renderer_);
  if (!rect.Empty()) {
    const SDL_Rect dest{rect.x, rect.y, rect.width, rect.height};
    sdl_.SDL_RenderCopy(renderer_, filter_ == Filter::Sharp ? SharpSource(rect) : picture_, nullptr, &dest);
  }
  sdl_.SDL_RenderPresent(renderer_);
}

// The picture repeated SharpFactor times in each axis (nearest), to be scaled linearly to
// rect: the sharp filter. Without render targets, the picture itself, scaled nearest.
SDL_Texture* GpuDrawing::SharpSource(Rect rect) {
  const int width = kScreenWidth * SharpFactor(kScreenWidth, rect.width);
  const int height = kScreenHeight * SharpFactor(kScreenHeight, rect.height);
  int currentWidth = 0, currentHeight = 0;
  if (upscaled_ != nullptr) sdl_.SDL_QueryTexture(upscaled_, nullptr, nullptr, &currentWidth, &currentHeight);
  if (currentWidth != width || currentHeight != height) {
    if (upscaled_ != nullptr) sdl_.SDL_DestroyTexture(upscaled_);
    upscaled_ = sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (upscaled_ != nullptr) sdl_.SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
  }
  if (upscaled_ == nullptr || sdl_.SDL_SetRenderTarget(renderer_, upscaled_) != 0) return picture_;
  sdl_.SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
  sdl_.SDL_SetRenderTarget(renderer_, nullptr);
  return upscaled_;
}
