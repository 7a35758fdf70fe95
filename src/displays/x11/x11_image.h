// A window's pixels in our memory, shown in an X11 window without waiting for the server.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "adapter/backend.h"
#include "displays/window_drawing/window_painter.h"

// Memory shared with a local X server (MIT-SHM) where it allows that: an update is handed
// over with a completion event, and waited for only if that has not come by the time the
// image is written again (a picture later it always has). Elsewhere (a remote display, no
// MIT-SHM) the pixels travel in the request. Pixels of 32 bits with 8-bit channels are
// drawn into directly; for any other layout they are converted when shown.
class X11Image {
 public:
  // For window, with the visual and depth it was made with; null for a visual that is not
  // true colour.
  static std::unique_ptr<X11Image> Open(Display* display, Window window, Visual* visual, int depth);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // A buffer for the part place of the window (made again when its size changes) that the
  // server has finished reading, ready to draw into; null pixels on failure. Its first pixel
  // shows at place's top-left corner; the rest of the window is black.
  PixelBuffer Pixels(Rect place);
  // How the buffer holds colours.
  const PixelFormat& Format() const { return format_; }
  // Has the server show area of the window (window pixels): the buffer's part copied, the
  // rest filled black; returns at once.
  void Show(Rect area);
  // Whether Show can repeat rows and it pays: the buffer is the shared image itself, the
  // server makes pixmaps of shared memory, and the picture is at least kRepeatsPayFrom rows
  // tall. Each run of equal rows costs the server a request: at 1080 rows (about 5 a source
  // row) one put of every row costs it less than the fills, at 2160 the fills cost it less.
  bool RepeatsRows() const {
    return segment_ != nullptr && direct_ && sharedPixmaps_ && image_->height >= kRepeatsPayFrom;
  }
  static constexpr int kRepeatsPayFrom = 1600;  // 8 rows a source row
  // As Show, where area lies in the buffer's place and each run [first, end) of repeats
  // (window rows of area, as WindowPainter lists them) shows row first throughout: that row
  // is read from the shared memory as a tile for the rest of its run, which is never copied
  // from the buffer. Only where RepeatsRows().
  void Show(Rect area, const std::vector<Span>& repeats);

 private:
  X11Image(Display* display, Window window, Visual* visual, int depth);
  bool Make(int width, int height);
  bool MakeShared(int width, int height);
  void Release();
  void WaitUntilRead();
  // Makes the tiles of the runs' first rows that are not made yet; false if the server refused one.
  bool MakeRowTiles(const std::vector<Span>& repeats);
  GC RowTile(int row);
  void FreeRowTiles();

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_;
  GC black_ = nullptr;  // fills the window outside the buffer's place
  bool local_;  // the server may share memory with us
  int completionEvent_ = 0;
  PixelFormat format_;
  XImage* image_ = nullptr;
  int left_ = 0, top_ = 0;  // where the image's first pixel shows in the window
  struct Segment;
  std::unique_ptr<Segment> segment_;  // the shared memory, null for a plain image
  bool direct_ = false;               // the image's pixels are the buffer's (32 bits, 8-bit channels)
  std::unique_ptr<uint32_t[]> staging_;  // else the buffer, converted when shown
  unsigned long shownRequest_ = 0;       // the request that last showed the shared image; 0: none pending
  bool sharedPixmaps_ = false;           // the server makes pixmaps of shared memory (ZPixmap)
  // For each row of the shared image, once a run has needed it: a one-row pixmap of that row
  // in the shared memory and a GC that fills with it as a tile.
  std::vector<Pixmap> rowPixmaps_;
  std::vector<GC> rowTiles_;
};
