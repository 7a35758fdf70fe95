#include "displays/sdl/gpu_drawing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <string>

#include "displays/sdl/drawing_path.h"
#include "displays/sdl/gl_picture.h"
#include "displays/sdl/sdl_library.h"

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

void GpuDrawing::Show(const Picture& picture) {
  {
    std::lock_guard lock(mutex_);
    CopyChangedRows(picture, pending_.data());
    pendingChanged_ = Union(pendingChanged_, picture.changedPixels);
    if (picture.paletteChanged) {
      pendingPalette_ = picture.palette;
      pendingPaletteNew_ = true;
    }
    fresh_ = true;
  }
  wake_.notify_one();
}

void GpuDrawing::Redraw() {
  {
    std::lock_guard lock(mutex_);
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

// On the drawing thread, where the context is then current for good.
bool GpuDrawing::Open() {
  context_ = sdl_.SDL_GL_CreateContext(window_);
  if (context_ == nullptr) return false;
  picture_ = GlPicture::Make(sdl_.SDL_GL_GetProcAddress, filter_);
  if (picture_ == nullptr) {
    sdl_.SDL_GL_DeleteContext(context_);
    return false;
  }
  sdl_.SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
  return true;
}

// Sleeps until a picture or a task arrives, or a while passes; pumps the events, runs the
// tasks, uploads what changed and draws. Nothing is drawn while the window is hidden or
// minimised; what changed meanwhile is uploaded all the same.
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
    const bool stop = stopping_, draw = fresh_, palette = pendingPaletteNew_;
    const Span rows{pendingChanged_.y, pendingChanged_.y + pendingChanged_.height};
    if (rows.end > rows.first) {
      std::copy(pending_.begin() + rows.first * kScreenWidth, pending_.begin() + rows.end * kScreenWidth,
                drawn_.begin() + rows.first * kScreenWidth);
    }
    if (palette) drawnPalette_ = pendingPalette_;
    pendingChanged_ = {0, 0, 0, 0};
    pendingPaletteNew_ = fresh_ = false;
    lock.unlock();
    for (auto& task : tasks) task();
    if (stop) break;
    sdl_.SDL_PumpEvents();
    picture_->UploadRows(drawn_.data(), rows.first, rows.end);
    if (palette) picture_->UploadPalette(drawnPalette_);
    if (draw && !HiddenOrMinimised(sdl_, window_)) Draw();
    lock.lock();
  }
  picture_.reset();
  sdl_.SDL_GL_DeleteContext(context_);
  sdl_.SDL_TLSCleanup();  // what SDL keeps for this thread (its current context), which SDL did not start
}

void GpuDrawing::Draw() {
  int width = 0, height = 0;
  sdl_.SDL_GL_GetDrawableSize(window_, &width, &height);
  picture_->Draw(width, height);
  sdl_.SDL_GL_SwapWindow(window_);
}
