#include "displays/wayland/seatless_window.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "displays/wayland/shm_buffer.h"
#include "displays/wayland/wayland_connection.h"
#include "displays/window_drawing/lost_display.h"
#include "displays/window_drawing/quiet_standard_error.h"
#include "displays/window_drawing/window_painter.h"

namespace {

// The globals this window needs, and whether there is a seat.
struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  bool seat = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  const std::string which = interface;
  if (which == wl_compositor_interface.name && globals->compositor == nullptr) {
    globals->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (which == wl_shm_interface.name && globals->shm == nullptr) {
    globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_seat_interface.name) {
    globals->seat = true;
  }
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemoved};

class SeatlessWindow final : public Backend {
 public:
  SeatlessWindow(wl_display* display, Globals globals, const WindowSettings& settings, std::string displayName)
      : display_(display),
        globals_(globals),
        programName_(settings.programName),
        displayName_(std::move(displayName)),
        painter_(settings.filter) {}
  ~SeatlessWindow() override { Close(); }

  // Makes the surface and its frame and waits for the compositor's first configuration.
  // Null *error: the stop request came first.
  bool Open(int scale, bool fullscreen, const StopRequest& stop, std::string* error) {
    floatingWidth_ = scale * 320;
    floatingHeight_ = scale * 240;
    surface_ = wl_compositor_create_surface(globals_.compositor);
    {
      QuietStandardError quiet;
      decor_ = libdecor_new(display_, &kDecorListener);
    }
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
    if (globals_.shm != nullptr) wl_shm_destroy(globals_.shm);
    if (globals_.compositor != nullptr) wl_compositor_destroy(globals_.compositor);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
  }

 private:
  static void OnDecorError(libdecor*, libdecor_error, const char*) {}
  static void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto* self = static_cast<SeatlessWindow*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) || width <= 0 ||
        height <= 0) {
      width = self->floatingWidth_;
      height = self->floatingHeight_;
    }
    libdecor_state* state = libdecor_state_new(width, height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    self->width_ = width;
    self->height_ = height;
    self->configured_ = true;
    self->Draw();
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
  std::string programName_;
  std::string displayName_;  // the compositor's, for the line a lost one ends the program with
  WindowPainter painter_;
  wl_surface* surface_ = nullptr;
  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  std::array<ShmBuffer, 2> buffers_;
  int opaqueWidth_ = 0, opaqueHeight_ = 0;
  wl_callback* frameCallback_ = nullptr;  // the last picture committed, until it is shown
  int floatingWidth_ = 960, floatingHeight_ = 720;
  int width_ = 0, height_ = 0;
  bool configured_ = false, closeRequested_ = false, failed_ = false, drawPending_ = false;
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
    if (globals->compositor != nullptr) wl_compositor_destroy(globals->compositor);
    if (globals->shm != nullptr) wl_shm_destroy(globals->shm);
    *globals = {};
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
  if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
  if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
  wl_display_disconnect(display);
  return globals.seat;
}

std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const WindowSettings& settings, const std::string& displayName,
                                                   const StopRequest& stop, std::string* error) {
  Globals globals;
  wl_display* display = Connect(displayName, AnswerWait(stop), &globals, error);
  if (display == nullptr) return nullptr;
  if (globals.compositor == nullptr || globals.shm == nullptr) {
    if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
    if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
    wl_display_disconnect(display);
    *error = "the Wayland compositor offers no shared-memory surfaces";
    return nullptr;
  }
  auto window = std::make_unique<SeatlessWindow>(display, globals, settings, displayName);
  if (!window->Open(settings.scale, settings.fullscreen, stop, error)) return nullptr;
  return window;
}
