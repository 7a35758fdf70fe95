/*
 * Copies each picture taken and draws it later, at paint time. Take only stores pixels and palette
 * and adds to the stale marks, which the next paint that has a picture and a usable size turns
 * into the smallest redraw it can and then clears. New pixels go through ScalePicture, while a
 * redraw with unchanged pixels and size goes through the recolour map.
 */
#include "displays/window_drawing/window_painter.h"

#include <algorithm>
#include <bit>

namespace {

// A zero mask gives 0, because countr_zero would return 32, an undefined shift for a 32-bit value.
// 0x00FF0000 gives 16.
int ShiftOf(uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

// Blackens the rows and columns of target around rect.
void FillBars(const PixelBuffer& target, Rect rect, uint32_t black) {
  // The side bars span only rect's rows, so no pixel is filled twice. For rect {100, 0, 800, 600}
  // in a 1000 x 600 target, the first two are empty and the sides are 100 wide, at x 0 and 900.
  const Rect bars[] = {{0, 0, target.width, rect.y},
                       {0, rect.y + rect.height, target.width, target.height - rect.y - rect.height},
                       {0, rect.y, rect.x, rect.height},
                       {rect.x + rect.width, rect.y, target.width - rect.x - rect.width, rect.height}};
  for (const Rect& bar : bars) {
    if (bar.Empty()) continue;
    for (int y = bar.y; y < bar.y + bar.height; ++y) {
      uint32_t* row = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch + bar.x;
      std::fill(row, row + bar.width, black);
    }
  }
}

}  // namespace

PixelFormat FormatOfMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t opaque) {
  return {ShiftOf(red), ShiftOf(green), ShiftOf(blue), opaque};
}

void PackColours(const std::array<Rgb8, 256>& palette, const PixelFormat& format, uint32_t (&colours)[256]) {
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = palette[i];
    // Each channel is widened before its shift, since a shift by 24 could overflow int. With
    // kOpaqueArgb, 0x12, 0x34, 0x56 give 0xFF123456.
    colours[i] = format.opaque | uint32_t{c.red} << format.redShift | uint32_t{c.green} << format.greenShift |
                 uint32_t{c.blue} << format.blueShift;
  }
}

void WindowPainter::Take(const Picture& picture) {
  CopyChangedRows(picture, pixels_.data());
  palette_ = picture.palette;
  if (picture.paletteChanged || !hasPicture_) wholeStale_ = true;
  // Changes add up, so pictures taken between two paints all reach the window.
  changed_ = Union(changed_, picture.changedPixels);
  hasPicture_ = true;
}

Rect WindowPainter::Paint(const PixelBuffer& target, const PixelFormat& format, std::vector<Span>* repeats) {
  return PaintWindow(target, target.width, target.height, true, format, repeats);
}

Rect WindowPainter::PaintPicture(const PixelBuffer& target, int windowWidth, int windowHeight,
                                 const PixelFormat& format, std::vector<Span>* repeats) {
  return PaintWindow(target, windowWidth, windowHeight, false, format, repeats);
}

Rect WindowPainter::PaintWindow(const PixelBuffer& target, int windowWidth, int windowHeight, bool withBars,
                                const PixelFormat& format, std::vector<Span>* repeats) {
  if (repeats != nullptr) repeats->clear();
  // Returning before the marks are cleared keeps the pending work for a later paint.
  if (!hasPicture_ || windowWidth <= 0 || windowHeight <= 0 || target.width <= 0 || target.height <= 0) {
    return {0, 0, 0, 0};
  }
  // The plan places the picture in target; corner is where target's first pixel lies in the window.
  const Rect fit = FitFourByThree(windowWidth, windowHeight);
  const Rect area = withBars ? fit : Rect{0, 0, fit.width, fit.height};
  const int left = fit.x - area.x, top = fit.y - area.y;
  // The origin is compared too, because Paint and PaintPicture can place the same window size
  // differently.
  const bool resized = windowWidth != width_ || windowHeight != height_ || area.x != plan_.rect.x ||
                       area.y != plan_.rect.y;
  if (resized) {
    plan_ = MakeScalePlan(filter_, area);
    width_ = windowWidth;
    height_ = windowHeight;
  }
  const bool bars = surfaceStale_ || resized;
  const bool whole = bars || wholeStale_;
  const bool pixelsChanged = resized || !changed_.Empty();
  if (pixelsChanged) mapStale_ = true;
  // The clip must be worked out before changed_ is emptied.
  const Rect clip = whole ? plan_.rect : DestinationOf(plan_, changed_);
  changed_ = {0, 0, 0, 0};
  surfaceStale_ = wholeStale_ = false;
  // A change may touch no destination pixel when the picture is shrunk, yet mapStale_ stays set.
  if (clip.Empty() && !bars) return {0, 0, 0, 0};
  uint32_t colours[256];
  PackColours(palette_, format, colours);
  if (bars && withBars) FillBars(target, plan_.rect, format.opaque);
  if (whole && !pixelsChanged) {
    // A new palette alone: the map is built once for these pixels and serves every palette.
    if (mapStale_) map_.Build(pixels_.data(), plan_);
    mapStale_ = false;
    // With bars the whole surface is shown, so every row is written.
    if (repeats != nullptr && !bars) {
      map_.DrawDistinctRows(colours, plan_, target.pixels, target.pitch, *repeats);
      // Runs move from target rows to window rows: with top 50, {4, 6} becomes {54, 56}.
      for (Span& run : *repeats) run = {run.first + top, run.end + top};
    } else {
      map_.Draw(colours, plan_, target.pixels, target.pitch);
    }
  } else if (!clip.Empty()) {
    ScalePicture({pixels_.data(), palette_, kWholeScreen, true}, colours, plan_, target.pixels, target.pitch, clip);
  }
  return bars ? Rect{0, 0, windowWidth, windowHeight} : Rect{clip.x + left, clip.y + top, clip.width, clip.height};
}

// Uses its own plan, so the window's plan and stale marks stay untouched.
void WindowPainter::DrawIcon(const PixelBuffer& target, const PixelFormat& format) const {
  const ScalePlan plan = MakeScalePlan(Filter::Linear, {0, 0, target.width, target.height});
  uint32_t colours[256];
  PackColours(palette_, format, colours);
  ScalePicture({pixels_.data(), palette_, kWholeScreen, true}, colours, plan, target.pixels, target.pitch, plan.rect);
}
