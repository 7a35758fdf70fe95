#include "displays/page/browser_backend.h"

#include "displays/page/page_bridge.h"

namespace {

// A colour as the four bytes R, G, B, 255 of a little-endian 32-bit word.
uint32_t RgbaWord(Rgb8 colour) {
  return uint32_t{colour.red} | uint32_t{colour.green} << 8 | uint32_t{colour.blue} << 16 | 0xFF000000u;
}

}  // namespace

void ToRgba(const Picture& picture, uint32_t* rgba) {
  std::array<uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = RgbaWord(picture.palette[i]);
  for (int i = 0; i < kScreenPixels; ++i) rgba[i] = colours[picture.pixels[i]];
}

BrowserBackend::BrowserBackend(std::function<void()> beforeYield) : beforeYield_(std::move(beforeYield)) {}

void BrowserBackend::Present(const Picture& picture) {
  if (closed_) return;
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
  // An unpaced run never waits: presenting, once a refresh, is where the page gets its turn.
  if (beforeYield_) beforeYield_();
  page_yield_if_busy();
}

bool BrowserBackend::PollKeystroke() { return page_take_keystroke() != 0; }

void BrowserBackend::Close() {
  if (closed_) return;
  closed_ = true;
  page_close();
}

bool BrowserBackend::Showing() const { return page_visible() != 0; }
