#include "displays/wayland/seatless_window.h"

#include <fcntl.h>
#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "displays/wayland/shm_buffer.h"
#include "displays/wayland/wayland_connection.h"
#include "displays/window_drawing/lost_display.h"
#include "displays/window_drawing/quiet_standard_error.h"
#include "displays/window_drawing/scaler.h"
#include "displays/window_drawing/window_painter.h"

namespace {

// The globals this window needs, and whether there is a seat.
struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_output* output = nullptr;  // the first output, whose size a new window fits
  bool seat = false;
};

void FreeGlobals(Globals* globals) {
  if (globals->compositor != nullptr) wl_compositor_destroy(globals->compositor);
  if (globals->shm != nullptr) wl_shm_destroy(globals->shm);
  if (globals->output != nullptr) wl_output_destroy(globals->output);
  *globals = {};
}

// An output's size in surface points: its current mode over its scale; 0 until told.
struct OutputSize {
  int modeWidth = 0, modeHeight = 0, scale = 1;
  int Width() const { return modeWidth / scale; }
  int Height() const { return modeHeight / scale; }
};
void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                      int32_t) {}
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* size = static_cast<OutputSize*>(data);
  size->modeWidth = width;
  size->modeHeight = height;
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* data, wl_output*, int32_t factor) {
  static_cast<OutputSize*>(data)->scale = std::max(1, factor);
}
const wl_output_listener kOutputListener = [] {
  wl_output_listener listener{};  // name and description (version 4) are not asked for
  listener.geometry = OnOutputGeometry;
  listener.mode = OnOutputMode;
  listener.done = OnOutputDone;
  listener.scale = OnOutputScale;
  return listener;
}();

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  const std::string which = interface;
  if (which == wl_compositor_interface.name && globals->compositor == nullptr) {
    globals->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (which == wl_shm_interface.name && globals->shm == nullptr) {
    globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_output_interface.name && globals->output == nullptr) {
    globals->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
  } else if (which == wl_seat_interface.name) {
    globals->seat = true;
  }
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemoved};

// Starts libdecor with what it prints on standard error caught (it would garble a terminal);
// *decorated false when it said it found no decoration plugin: its fallback then draws none
// (and libdecor 0.1's fallback crashes when asked how large they are).
libdecor* StartLibdecor(wl_display* display, libdecor_interface* listener, bool* decorated) {
  std::fflush(stderr);
  const int caught = memfd_create("libdecor-lines", MFD_CLOEXEC);
  const int saved = caught >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
  if (saved < 0 || dup2(caught, STDERR_FILENO) < 0) {
    // Nothing caught: quiet, and no decorations assumed.
    if (caught >= 0) close(caught);
    if (saved >= 0) close(saved);
    QuietStandardError quiet;
    *decorated = false;
    return libdecor_new(display, listener);
  }
  libdecor* decor = libdecor_new(display, listener);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string lines(4096, '\0');
  const ssize_t length = pread(caught, lines.data(), lines.size(), 0);
  close(caught);
  lines.resize(length > 0 ? static_cast<size_t>(length) : 0);
  *decorated = lines.find("No plugins found") == std::string::npos;
  return decor;
}

class SeatlessWindow final : public Backend {
 public:
  SeatlessWindow(wl_display* display, Globals globals, std::unique_ptr<OutputSize> output,
                 const WindowSettings& settings, std::string displayName)
      : display_(display),
        globals_(globals),
        output_(std::move(output)),
        programName_(settings.programName),
        displayName_(std::move(displayName)),
        painter_(settings.filter) {}
  ~SeatlessWindow() override { Close(); }

  // Makes the surface and its frame and waits for the compositor's first configuration.
  // Null *error: the stop request came first.
  bool Open(int scale, bool fullscreen, const StopRequest& stop, std::string* error) {
    scale_ = scale;
    floatingWidth_ = scale * 320;
    floatingHeight_ = scale * 240;
    surface_ = wl_compositor_create_surface(globals_.compositor);
    decor_ = StartLibdecor(display_, &kDecorListener, &decorated_);
    if (surface_ == nullptr || decor_ == nullptr) {
      *error = "the Wayland compositor would not make a surface";
      return false;
    }
    frame_ = libdecor_decorate(decor_, surface_, &kFrameListener, this);
    if (frame_ == nullptr) {
      *error = "the Wayland compositor would not make a window";
      return false;
    }
    libdecor_frame_set_title(frame_, programName_.c_str());
    libdecor_frame_set_app_id(frame_, programName_.c_str());
    libdecor_frame_set_min_content_size(frame_, 320, 240);
    if (fullscreen) libdecor_frame_set_fullscreen(frame_, nullptr);
    libdecor_frame_map(frame_);
    constexpr int kPatienceMs = 5000;
    for (int waited = 0; !configured_ && !failed_ && waited < kPatienceMs && !stop.Requested(); waited += 50) {
      if (libdecor_dispatch(decor_, 50) < 0) failed_ = true;
    }
    if (!configured_ && stop.Requested()) {
      error->clear();
      return false;
    }
    if (!configured_) {
      *error = "the Wayland compositor did not show the window";
      return false;
    }
    return true;
  }

  void Present(const Picture& picture) override {
    painter_.Take(picture);
    Draw();
  }

  bool PollKeystroke() override {
    if (decor_ != nullptr && libdecor_dispatch(decor_, 0) < 0) failed_ = true;
    // The compositor gone (or its connection broken) ends the run as a lost display does.
    if (failed_ && !closeRequested_) EndOnLostConnection(programName_, displayName_);
    return closeRequested_;
  }

  void Close() override {
    if (display_ == nullptr) return;
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    if (frame_ != nullptr) libdecor_frame_unref(frame_);
    if (decor_ != nullptr) libdecor_unref(decor_);
    for (ShmBuffer& buffer : buffers_) FreeShmBuffer(&buffer);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    FreeGlobals(&globals_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
  }

 private:
  static void OnDecorError(libdecor*, libdecor_error, const char*) {}
  static void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto* self = static_cast<SeatlessWindow*>(data);
    int width = 0, height = 0;
    const bool sized = libdecor_configuration_get_content_size(configuration, frame, &width, &height) &&
                       width > 0 && height > 0;
    if (!sized) {
      width = self->floatingWidth_;
      height = self->floatingHeight_;
    }
    // The first size the window chooses itself fits the output with the decorations, known
    // once they are drawn for some size: the least first, then the one that fits (the
    // compositor tells no bounds: libdecor 0.1 passes on no xdg-shell configure_bounds).
    const OutputSize& output = *self->output_;
    const bool fitFirst = !sized && !self->fitted_ && output.Width() > 0 && output.Height() > 0;
    libdecor_state* state = libdecor_state_new(fitFirst ? 320 : width, fitFirst ? 240 : height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    if (fitFirst) {
      self->fitted_ = true;
      const Frame decorations = self->decorated_ ? Decorations(frame) : Frame{};
      const Rect area = NewWindowArea(self->scale_, {0, 0, output.Width(), output.Height()}, decorations);
      width = self->floatingWidth_ = area.width;
      height = self->floatingHeight_ = area.height;
      state = libdecor_state_new(width, height);
      libdecor_frame_commit(frame, state, nullptr);
      libdecor_state_free(state);
    }
    self->width_ = width;
    self->height_ = height;
    self->configured_ = true;
    self->Draw();
  }
  // The decorations around the content: where its corner lies in the frame (the title bar
  // above, a border at the left), and as much at the right and bottom as at the left.
  static Frame Decorations(libdecor_frame* frame) {
    Frame decorations;
    libdecor_frame_translate_coordinate(frame, 0, 0, &decorations.left, &decorations.top);
    decorations.left = std::max(0, decorations.left);
    decorations.top = std::max(0, decorations.top);
    decorations.right = decorations.bottom = decorations.left;
    return decorations;
  }
  static void OnClose(libdecor_frame*, void* data) { static_cast<SeatlessWindow*>(data)->closeRequested_ = true; }
  static void OnCommit(libdecor_frame*, void* data) { wl_surface_commit(static_cast<SeatlessWindow*>(data)->surface_); }
  static void OnReleased(void* data, wl_buffer* released) {
    auto* self = static_cast<SeatlessWindow*>(data);
    for (ShmBuffer& buffer : self->buffers_) {
      if (buffer.buffer == released) buffer.busy = false;
    }
    if (self->drawPending_) self->Draw();
  }

  static void OnFrameShown(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<SeatlessWindow*>(data);
    wl_callback_destroy(callback);
    self->frameCallback_ = nullptr;
    if (self->drawPending_) self->Draw();
  }
  static inline const wl_callback_listener kFrameShownListener{OnFrameShown};
  static inline libdecor_interface kDecorListener = [] {
    libdecor_interface listener{};
    listener.error = OnDecorError;
    return listener;
  }();
  static inline libdecor_frame_interface kFrameListener = [] {
    libdecor_frame_interface listener{};
    listener.configure = OnConfigure;
    listener.close = OnClose;
    listener.commit = OnCommit;
    return listener;
  }();
  static inline const wl_buffer_listener kBufferListener{OnReleased};

  // A buffer the compositor is not holding, of the window's size; null while both are
  // held or when the memory could not be had.
  ShmBuffer* FreeBufferOfWindowSize() {
    for (ShmBuffer& buffer : buffers_) {
      if (buffer.busy) continue;
      if ((buffer.buffer == nullptr || buffer.width != width_ || buffer.height != height_) &&
          !MakeShmBuffer(globals_.shm, width_, height_, &kBufferListener, this, &buffer)) {
        return nullptr;
      }
      return &buffer;
    }
    return nullptr;
  }

  // The whole window, bars included, once the compositor has let go of the last picture.
  void Draw() {
    if (!painter_.HasPicture() || !configured_ || display_ == nullptr) return;
    ShmBuffer* buffer = frameCallback_ != nullptr ? nullptr : FreeBufferOfWindowSize();
    drawPending_ = buffer == nullptr;
    if (buffer == nullptr) return;
    // The buffers take turns, so the one drawn into does not hold the last picture: all of
    // it is drawn. Full alpha: some compositors' captures take XRGB's padding byte for
    // alpha and show nothing.
    painter_.PixelsLost();
    painter_.Paint({buffer->pixels, width_, height_, width_}, kOpaqueArgb);
    if (opaqueWidth_ != width_ || opaqueHeight_ != height_) {
      // The whole picture, bars included, hides what is behind it.
      wl_region* opaque = wl_compositor_create_region(globals_.compositor);
      wl_region_add(opaque, 0, 0, width_, height_);
      wl_surface_set_opaque_region(surface_, opaque);
      wl_region_destroy(opaque);
      opaqueWidth_ = width_;
      opaqueHeight_ = height_;
    }
    // The compositor says when it has shown this one; the next waits for that.
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameShownListener, this);
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    wl_surface_damage(surface_, 0, 0, width_, height_);
    wl_surface_commit(surface_);
    buffer->busy = true;
    wl_display_flush(display_);
  }

  wl_display* display_;
  Globals globals_;
  // The first output's size, which the first size fits; its listener's, kept while the output is
  // (libdecor's plugin is told of the outputs the surface enters).
  std::unique_ptr<OutputSize> output_;
  std::string programName_;
  std::string displayName_;  // the compositor's, for the line a lost one ends the program with
  WindowPainter painter_;
  wl_surface* surface_ = nullptr;
  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  std::array<ShmBuffer, 2> buffers_;
  int opaqueWidth_ = 0, opaqueHeight_ = 0;
  wl_callback* frameCallback_ = nullptr;  // the last picture committed, until it is shown
  int scale_ = 3;
  int floatingWidth_ = 960, floatingHeight_ = 720;
  int width_ = 0, height_ = 0;
  bool configured_ = false, closeRequested_ = false, failed_ = false, drawPending_ = false;
  bool fitted_ = false;     // the first size was fitted to the output
  bool decorated_ = false;  // libdecor found a plugin that draws decorations
};

// The compositor's globals, after one round trip; null display with *error set (empty when
// stopped) when it cannot be reached or does not answer.
wl_display* Connect(const std::string& displayName, const AnswerWait& wait, Globals* globals, std::string* error) {
  wl_display* display = ConnectQuietly(displayName, error);
  if (display == nullptr) return nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, globals);
  const bool answered = RoundTrip(display, displayName, wait, error);
  wl_registry_destroy(registry);
  if (!answered) {
    FreeGlobals(globals);
    wl_display_disconnect(display);
    return nullptr;
  }
  return display;
}

}  // namespace

std::optional<bool> WaylandHasSeat(const std::string& displayName, const AnswerWait& wait, std::string* error) {
  Globals globals;
  wl_display* display = Connect(displayName, wait, &globals, error);
  if (display == nullptr) return std::nullopt;
  const bool seat = globals.seat;
  FreeGlobals(&globals);
  wl_display_disconnect(display);
  return seat;
}

std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const WindowSettings& settings, const std::string& displayName,
                                                   const StopRequest& stop, std::string* error) {
  Globals globals;
  wl_display* display = Connect(displayName, AnswerWait(stop), &globals, error);
  if (display == nullptr) return nullptr;
  if (globals.compositor == nullptr || globals.shm == nullptr) {
    FreeGlobals(&globals);
    wl_display_disconnect(display);
    *error = "the Wayland compositor offers no shared-memory surfaces";
    return nullptr;
  }
  // The output's size comes in answer to its binding: one more round trip.
  auto output = std::make_unique<OutputSize>();
  if (globals.output != nullptr) {
    wl_output_add_listener(globals.output, &kOutputListener, output.get());
    if (!RoundTrip(display, displayName, AnswerWait(stop), error)) {
      FreeGlobals(&globals);
      wl_display_disconnect(display);
      return nullptr;
    }
  }
  auto window = std::make_unique<SeatlessWindow>(display, globals, std::move(output), settings, displayName);
  if (!window->Open(settings.scale, settings.fullscreen, stop, error)) return nullptr;
  return window;
}
