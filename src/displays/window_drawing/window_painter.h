// What every window shares: drawing the adapter's picture into its 32-bit pixels, each pixel once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/window_drawing/scaler.h"

// How many presents (about 4 s of plasma's, 1 s of trails') pass before the picture becomes
// the window's icon, and the icon's size.
constexpr int kPresentsBeforeIcon = 70;
constexpr int kIconWidth = 64, kIconHeight = 48;

// Where a pixel's 8-bit channels lie in a 32-bit word, and the bits every pixel also has set.
struct PixelFormat {
  int redShift = 16, greenShift = 8, blueShift = 0;
  uint32_t opaque = 0;  // e.g. 0xFF000000 where the top byte is alpha
};

// ARGB with full alpha: the icons' and the textures' format, and the seatless Wayland window's.
constexpr PixelFormat kOpaqueArgb{16, 8, 0, 0xFF000000u};

// The format of 32-bit pixels with these channel masks (each 8 bits wide).
PixelFormat FormatOfMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t opaque);

// Each palette entry as a pixel of format.
void PackColours(const std::array<Rgb8, 256>& palette, const PixelFormat& format, uint32_t (&colours)[256]);

// A window's pixels: width x height, pitch pixels from one row to the next.
struct PixelBuffer {
  uint32_t* pixels;
  int width, height, pitch;
};

// Keeps the last picture presented and brings a window's pixels up to date with it: the
// bars only when the pixels are new (resized, exposed), the picture whole only for a new
// palette (recoloured from a map built when the pixels or the size last changed, not
// scaled again), else only what changed.
class WindowPainter {
 public:
  explicit WindowPainter(Filter filter) : filter_(filter) {}

  // Takes the picture presented: its changed rows and its palette.
  void Take(const Picture& picture);
  bool HasPicture() const { return hasPicture_; }
  const uint8_t* Pixels() const { return pixels_.data(); }
  const std::array<Rgb8, 256>& Palette() const { return palette_; }
  // The window's pixels were lost (resized, exposed, made again): the next paint draws all.
  void PixelsLost() { surfaceStale_ = true; }

  // Draws what is out of date into target; returns the part of it drawn (empty: none).
  Rect Paint(const PixelBuffer& target, const PixelFormat& format) { return Paint(target, format, nullptr); }
  // As Paint, for a display that can repeat rows itself: where the picture is recoloured
  // whole, each run of rows that show the same row is drawn only in its first row and is
  // listed in repeats (drawable rows [first, end) all showing row first); else repeats is
  // emptied and every row of the part drawn is written.
  Rect Paint(const PixelBuffer& target, const PixelFormat& format, std::vector<Span>* repeats);
  // As Paint, for a display that draws the bars itself: target holds only the picture's part
  // (FitFourByThree) of a windowWidth x windowHeight window, its first pixel that part's
  // top-left corner. Returns the part of the window drawn, in window pixels: the whole window
  // where the bars are to be drawn too. Runs in repeats are window rows.
  Rect PaintPicture(const PixelBuffer& target, int windowWidth, int windowHeight, const PixelFormat& format,
                    std::vector<Span>* repeats);

  // The whole picture scaled to target's size with the linear filter, for an icon.
  void DrawIcon(const PixelBuffer& target, const PixelFormat& format) const;

 private:
  Filter filter_;
  std::array<uint8_t, kScreenPixels> pixels_{};
  std::array<Rgb8, 256> palette_{};
  bool hasPicture_ = false;
  Rect changed_{0, 0, 0, 0};  // source pixels changed since the last paint
  bool wholeStale_ = true;    // the palette changed since the last paint
  bool surfaceStale_ = true;  // the pixels are new: bars and all are drawn
  int width_ = 0, height_ = 0;
  ScalePlan plan_;
  RecolourMap map_;
  bool mapStale_ = true;  // the pixels or the plan changed since the map was built

  // Paint's work: target is the window when withBars, else only the picture's part of it.
  Rect PaintWindow(const PixelBuffer& target, int windowWidth, int windowHeight, bool withBars,
                   const PixelFormat& format, std::vector<Span>* repeats);
};
