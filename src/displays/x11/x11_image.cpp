#include "displays/x11/x11_image.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "displays/x11/x11_errors.h"

namespace {

bool IsByteMask(unsigned long mask) {
  return mask == 0xFF || mask == 0xFF00 || mask == 0xFF0000 || mask == 0xFF000000;
}

// The value of an 8-bit channel in a mask of any width.
unsigned long Scaled(uint32_t channel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctzl(mask);
  const unsigned long width = mask >> shift;
  return ((channel * width + 127) / 255) << shift;
}

}  // namespace

struct X11Image::Segment {
  XShmSegmentInfo info{};
};

X11Image::X11Image(Display* display, Window window, Visual* visual, int depth)
    : display_(display), window_(window), visual_(visual), depth_(depth) {
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  // Remote displays cannot share memory.
  const char* name = DisplayString(display_);
  local_ = name != nullptr && name[0] == ':' && XShmQueryExtension(display_);
  if (local_) completionEvent_ = XShmGetEventBase(display_) + ShmCompletion;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  sharedPixmaps_ = local_ && XShmQueryVersion(display_, &major, &minor, &pixmaps) && pixmaps &&
                   XShmPixmapFormat(display_) == ZPixmap;
}

std::unique_ptr<X11Image> X11Image::Open(Display* display, Window window, Visual* visual, int depth) {
  // A direct-colour visual has identity ramps where we choose it, and is drawn as true colour.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return nullptr;
  return std::unique_ptr<X11Image>(new X11Image(display, window, visual, depth));
}

X11Image::~X11Image() {
  Release();
  XFreeGC(display_, gc_);
}

void X11Image::Release() {
  if (image_ == nullptr) return;
  FreeRowTiles();
  if (segment_ != nullptr) {
    XSync(display_, False);  // the server reads it no more
    XShmDetach(display_, &segment_->info);
    XSync(display_, False);
    shmdt(segment_->info.shmaddr);
    image_->data = nullptr;
    segment_.reset();
  }
  XDestroyImage(image_);  // frees a plain image's pixels too
  image_ = nullptr;
  staging_.reset();
  shownRequest_ = 0;
}

void X11Image::WaitUntilRead() {
  if (shownRequest_ == 0) return;
  // The completion event, read without blocking, tells that the server is past the request.
  XEvent event;
  while (XCheckTypedEvent(display_, completionEvent_, &event)) {
  }
  if (LastKnownRequestProcessed(display_) < shownRequest_) XSync(display_, False);
  shownRequest_ = 0;
}

bool X11Image::MakeShared(int width, int height) {
  auto segment = std::make_unique<Segment>();
  XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment->info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return false;
  }
  segment->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment->info.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  segment->info.shmaddr = image->data = static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
  segment->info.readOnly = False;
  // An attach the server refuses is reported as an error, which must not end the process.
  bool attached = false;
  {
    const CaughtX11Errors refused;
    attached = image->data != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment->info) &&
               XSync(display_, False) != 0 && !refused.Any();
  }
  shmctl(segment->info.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  if (!attached) {
    if (image->data != reinterpret_cast<char*>(-1)) shmdt(image->data);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  image_ = image;
  segment_ = std::move(segment);
  return true;
}

bool X11Image::Make(int width, int height) {
  direct_ = false;
  if (local_ && MakeShared(width, height)) {
    direct_ = true;
  } else {
    local_ = false;  // a server that refused once refuses again
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), height));
    if (image->data == nullptr) {
      XDestroyImage(image);
      return false;
    }
    image_ = image;
    direct_ = image->bits_per_pixel == 32;
  }
  direct_ = direct_ && IsByteMask(image_->red_mask) && IsByteMask(image_->green_mask) && IsByteMask(image_->blue_mask);
  if (!direct_ && segment_ != nullptr) {
    Release();  // shared pixels of another layout: a plain image converted when shown
    local_ = false;
    return Make(width, height);
  }
  if (direct_) {
    format_ = FormatOfMasks(static_cast<uint32_t>(image_->red_mask), static_cast<uint32_t>(image_->green_mask),
                            static_cast<uint32_t>(image_->blue_mask), 0);
  } else {
    format_ = PixelFormat{};
    staging_ = std::make_unique<uint32_t[]>(static_cast<size_t>(width) * height);
  }
  return true;
}

PixelBuffer X11Image::Pixels(int width, int height) {
  if (width <= 0 || height <= 0) return {nullptr, 0, 0, 0};
  if (image_ == nullptr || image_->width != width || image_->height != height) {
    Release();
    if (!Make(width, height)) return {nullptr, 0, 0, 0};
  } else {
    WaitUntilRead();
  }
  if (!direct_) return {staging_.get(), width, height, width};
  return {reinterpret_cast<uint32_t*>(image_->data), width, height, image_->bytes_per_line / 4};
}

void X11Image::Show(Rect area) {
  if (image_ == nullptr || area.Empty()) return;
  if (!direct_) {
    for (int y = area.y; y < area.y + area.height; ++y) {
      const uint32_t* row = staging_.get() + static_cast<ptrdiff_t>(y) * image_->width;
      for (int x = area.x; x < area.x + area.width; ++x) {
        const uint32_t c = row[x];
        XPutPixel(image_, x, y,
                  Scaled(c >> 16 & 0xFF, image_->red_mask) | Scaled(c >> 8 & 0xFF, image_->green_mask) |
                      Scaled(c & 0xFF, image_->blue_mask));
      }
    }
  }
  const auto width = static_cast<unsigned>(area.width), height = static_cast<unsigned>(area.height);
  if (segment_ != nullptr) {
    shownRequest_ = NextRequest(display_);
    XShmPutImage(display_, window_, gc_, image_, area.x, area.y, area.x, area.y, width, height, True);
  } else {
    XPutImage(display_, window_, gc_, image_, area.x, area.y, area.x, area.y, width, height);
  }
  XFlush(display_);
}

bool X11Image::MakeRowTiles(const std::vector<Span>& repeats) {
  if (rowTiles_.empty()) {
    rowTiles_.assign(static_cast<size_t>(image_->height), nullptr);
    rowPixmaps_.assign(static_cast<size_t>(image_->height), 0);
  }
  bool missing = false;
  for (const Span& run : repeats) missing = missing || rowTiles_[static_cast<size_t>(run.first)] == nullptr;
  if (!missing) return true;
  // A server that offers shared pixmaps may still refuse one: that must not end the process.
  const CaughtX11Errors refused;
  for (const Span& run : repeats) RowTile(run.first);
  if (XSync(display_, False) != 0 && !refused.Any()) return true;
  FreeRowTiles();
  XSync(display_, False);
  return false;
}

void X11Image::FreeRowTiles() {
  for (size_t row = 0; row < rowTiles_.size(); ++row) {
    if (rowTiles_[row] == nullptr) continue;
    XFreeGC(display_, rowTiles_[row]);
    XFreePixmap(display_, rowPixmaps_[row]);
  }
  rowTiles_.clear();
  rowPixmaps_.clear();
}

GC X11Image::RowTile(int row) {
  GC& tile = rowTiles_[static_cast<size_t>(row)];
  if (tile != nullptr) return tile;
  Pixmap& pixmap = rowPixmaps_[static_cast<size_t>(row)];
  pixmap = XShmCreatePixmap(display_, window_, image_->data + static_cast<ptrdiff_t>(row) * image_->bytes_per_line,
                            &segment_->info, static_cast<unsigned>(image_->width), 1, static_cast<unsigned>(depth_));
  XGCValues values{};
  values.fill_style = FillTiled;
  values.tile = pixmap;
  values.ts_x_origin = 0;
  values.ts_y_origin = row;
  tile = XCreateGC(display_, window_, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, &values);
  return tile;
}

void X11Image::Show(Rect area, const std::vector<Span>& repeats) {
  if (repeats.empty() || !RepeatsRows() || area.Empty()) {
    if (!area.Empty() && image_ != nullptr) Show(area);
    return;
  }
  if (!MakeRowTiles(repeats)) {
    sharedPixmaps_ = false;  // refused once, refused again
    Show(area);
    return;
  }
  const auto width = static_cast<unsigned>(area.width);
  // The rows written go in bands, one put each; the rest of each run is filled from its first row.
  const auto put = [&](int first, int end) {
    if (end > first) {
      XShmPutImage(display_, window_, gc_, image_, area.x, first, area.x, first, width,
                   static_cast<unsigned>(end - first), False);
    }
  };
  int row = area.y;
  for (const Span& run : repeats) {
    put(row, run.first + 1);
    XFillRectangle(display_, window_, RowTile(run.first), area.x, run.first + 1, width,
                   static_cast<unsigned>(run.end - run.first - 1));
    row = run.end;
  }
  put(row, area.y + area.height);
  // Requests are done in order: the completion of a last one-pixel put tells that the
  // server has read every row.
  shownRequest_ = NextRequest(display_);
  XShmPutImage(display_, window_, gc_, image_, area.x, area.y, area.x, area.y, 1, 1, True);
  XFlush(display_);
}
