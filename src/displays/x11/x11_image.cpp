#include "displays/x11/x11_image.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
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
  XGCValues black{};
  black.foreground = 0;  // black in a true-colour visual
  black_ = XCreateGC(display_, window_, GCForeground, &black);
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
  XFreeGC(display_, black_);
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

PixelBuffer X11Image::Pixels(Rect place) {
  const int width = place.width, height = place.height;
  if (width <= 0 || height <= 0) return {nullptr, 0, 0, 0};
  if (image_ == nullptr || image_->width != width || image_->height != height) {
    Release();
    if (!Make(width, height)) return {nullptr, 0, 0, 0};
  } else {
    WaitUntilRead();
  }
  if (place.x != left_ || place.y != top_) FreeRowTiles();  // their origins are the old place's
  left_ = place.x;
  top_ = place.y;
  if (!direct_) return {staging_.get(), width, height, width};
  return {reinterpret_cast<uint32_t*>(image_->data), width, height, image_->bytes_per_line / 4};
}

void X11Image::Show(Rect area) {
  if (image_ == nullptr || area.Empty()) return;
  // The window outside the image is black: the parts of area above, below, left and right of it.
  const int right = left_ + image_->width, bottom = top_ + image_->height;
  const int x0 = std::max(area.x, left_), x1 = std::min(area.x + area.width, right);
  const int y0 = std::max(area.y, top_), y1 = std::min(area.y + area.height, bottom);
  XRectangle outside[4];
  int count = 0;
  const auto add = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    outside[count++] = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                        static_cast<unsigned short>(h)};
  };
  add(area.x, area.y, area.width, std::min(top_, area.y + area.height) - area.y);
  add(area.x, std::max(bottom, area.y), area.width, area.y + area.height - std::max(bottom, area.y));
  if (y1 > y0) {
    add(area.x, y0, std::min(left_, area.x + area.width) - area.x, y1 - y0);
    add(std::max(right, area.x), y0, area.x + area.width - std::max(right, area.x), y1 - y0);
  }
  if (count > 0) XFillRectangles(display_, window_, black_, outside, count);
  if (x1 <= x0 || y1 <= y0) {
    XFlush(display_);
    return;
  }
  area = {x0 - left_, y0 - top_, x1 - x0, y1 - y0};  // in the image from here on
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
    XShmPutImage(display_, window_, gc_, image_, area.x, area.y, area.x + left_, area.y + top_, width, height, True);
  } else {
    XPutImage(display_, window_, gc_, image_, area.x, area.y, area.x + left_, area.y + top_, width, height);
  }
  XFlush(display_);
}

bool X11Image::MakeRowTiles(const std::vector<Span>& repeats) {
  if (rowTiles_.empty()) {
    rowTiles_.assign(static_cast<size_t>(image_->height), nullptr);
    rowPixmaps_.assign(static_cast<size_t>(image_->height), 0);
  }
  bool missing = false;
  for (const Span& run : repeats) missing = missing || rowTiles_[static_cast<size_t>(run.first - top_)] == nullptr;
  if (!missing) return true;
  // A server that offers shared pixmaps may still refuse one: that must not end the process.
  const CaughtX11Errors refused;
  for (const Span& run : repeats) RowTile(run.first - top_);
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
  values.ts_x_origin = left_;
  values.ts_y_origin = row + top_;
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
  // The rows written go in bands, one put each (window rows); the rest of each run is filled
  // from its first row. A band as wide as the image is copied by the server straight from
  // the shared memory, not through a pixmap made for the request.
  const auto put = [&](int first, int end) {
    if (end > first) {
      XShmPutImage(display_, window_, gc_, image_, area.x - left_, first - top_, area.x, first, width,
                   static_cast<unsigned>(end - first), False);
    }
  };
  int row = area.y;
  for (const Span& run : repeats) {
    put(row, run.first + 1);
    XFillRectangle(display_, window_, RowTile(run.first - top_), area.x, run.first + 1, width,
                   static_cast<unsigned>(run.end - run.first - 1));
    row = run.end;
  }
  put(row, area.y + area.height);
  // Requests are done in order: the completion of a last one-pixel put tells that the
  // server has read every row.
  shownRequest_ = NextRequest(display_);
  XShmPutImage(display_, window_, gc_, image_, area.x - left_, area.y - top_, area.x, area.y, 1, 1, True);
  XFlush(display_);
}
