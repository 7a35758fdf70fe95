/*
 * Hands pictures to the page in one of two ways, settled once at construction. If the page scales,
 * Show colours the changed box and passes the RGBA pixels on at once. Otherwise Show only gathers
 * changes in shown_ and waiting_, and Paint later scales them to the canvas size it is given.
 */
#include "displays/page/page_screen.h"

#include "displays/page/page_bridge.h"

namespace {

// RGBA bytes in a little-endian 32-bit word, alpha 255: ImageData's layout.
constexpr PixelFormat kRgbaBytes{0, 8, 16, 0xFF000000u};

// A colour as the four bytes R, G, B, 255 of a little-endian 32-bit word.
uint32_t RgbaWord(Rgb8 colour) {
  // Red 1, green 2, blue 3 give 0xFF030201, which lies in memory as 1, 2, 3, 255.
  return uint32_t{colour.red} | uint32_t{colour.green} << 8 | uint32_t{colour.blue} << 16 | 0xFF000000u;
}

}  // namespace

PageScreen::PageScreen(Filter filter) : pageScales_(page_scales_pictures() != 0), painter_(filter) {}

void PageScreen::Show(const Picture& picture) {
  if (!pageScales_) {
    CopyChangedRows(picture, shown_.data());
    waiting_ = AfterSkipped(waiting_, picture);
    // The merged picture must point at the copy kept here, which outlasts the caller's pixels.
    waiting_.pixels = shown_.data();
    page_show_painted(this);
    return;
  }
  if (picture.paletteChanged) {
    for (int i = 0; i < 256; ++i) colours_[i] = RgbaWord(picture.palette[i]);
  }
  // Only the changed box needs new colours unless the palette moved.
  const Rect box = picture.paletteChanged ? kWholeScreen : picture.changedPixels;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const int row = y * kScreenWidth;
    for (int x = box.x; x < box.x + box.width; ++x) rgba_[row + x] = colours_[picture.pixels[row + x]];
  }
  page_show(reinterpret_cast<const uint8_t*>(rgba_.data()), box.x, box.y, box.width, box.height);
}

const PageScreen::Painted& PageScreen::Paint(int width, int height, bool whole, bool newest) {
  if (newest) {
    painter_.Take(waiting_);
    // Emptied once taken, so that the next Show starts merging from no change.
    waiting_.changedPixels = {0, 0, 0, 0};
    waiting_.paletteChanged = false;
  }
  if (width != width_ || height != height_) {
    canvas_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    width_ = width;
    height_ = height;
  }
  if (whole) painter_.PixelsLost();
  const Rect drawn = painter_.Paint({canvas_.data(), width, height, width}, kRgbaBytes);
  // The address is taken afresh each time, as assign may have moved the canvas.
  painted_ = {static_cast<int32_t>(reinterpret_cast<uintptr_t>(canvas_.data())), drawn.x, drawn.y, drawn.width,
              drawn.height};
  return painted_;
}
