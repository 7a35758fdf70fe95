// The one interface every backend implements: the code behind each display that --display
// names (a window, a terminal, none) and the page's canvas.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "adapter/clock.h"

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

struct Rgb8 {
  uint8_t red, green, blue;
  bool operator==(const Rgb8&) const = default;
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
  bool Empty() const { return width <= 0 || height <= 0; }
};

constexpr Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// The smallest rectangle that holds both; an empty one adds nothing.
inline Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// Two pixel indices that show the same: by default, equal ones.
struct SameIndex {
  bool operator()(uint8_t a, uint8_t b) const { return a == b; }
};

// The bounding box of the pixels of `now` that differ from `before` (kScreenPixels each), as
// same(now, before) tells them apart; empty if none.
template <typename Same = SameIndex>
Rect ChangedBox(const uint8_t* now, const uint8_t* before, Same same = {}) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int row = 0; row < kScreenHeight; ++row) {
    const uint8_t* x = now + row * kScreenWidth;
    const uint8_t* y = before + row * kScreenWidth;
    if (std::memcmp(x, y, kScreenWidth) == 0) continue;
    int first = 0, last = kScreenWidth - 1;
    if constexpr (std::is_same_v<Same, SameIndex>) {
      // Eight pixels a compare up to the words that differ (the row has one).
      static_assert(kScreenWidth % 8 == 0);
      const auto sameWord = [&](int at) { return std::memcmp(x + at, y + at, 8) == 0; };
      while (sameWord(first)) first += 8;
      while (sameWord(last - 7)) last -= 8;
    }
    while (first <= last && same(x[first], y[first])) ++first;
    if (first > last) continue;
    while (same(x[last], y[last])) --last;
    top = std::min(top, row);
    bottom = row;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return bottom < 0 ? Rect{0, 0, 0, 0} : Rect{left, top, right - left + 1, bottom - top + 1};
}

// What the adapter shows: 320 x 200 palette indices and the 256 DAC entries at 8 bits.
struct Picture {
  const uint8_t* pixels;  // kScreenPixels bytes, row-major
  std::array<Rgb8, 256> palette;
  // What differs from the picture presented before (all of it for the first one):
  Rect changedPixels;           // the bounding box of the changed pixels, empty if none
  bool paletteChanged = true;
  // For each 8-bit intensity, the nearest one a palette entry can take (the adapter's DAC
  // levels), for a display that mixes colours; null: any intensity.
  const std::array<uint8_t, 256>* nearestLevel = nullptr;
  // The adapter time the picture belongs to: the start of the refresh period in which it was
  // due on the effect's schedule, however late the machine got round to showing it.
  Ticks stamp = 0;
};

// Brings a copy of the last picture shown up to date with this one: only the changed rows.
inline void CopyChangedRows(const Picture& picture, uint8_t* copy) {
  const Rect& changed = picture.changedPixels;
  if (changed.Empty()) return;
  const int start = changed.y * kScreenWidth;
  std::memcpy(copy + start, picture.pixels + start, static_cast<size_t>(changed.height) * kScreenWidth);
}

// What `next` changed, as seen from the picture shown before `skipped`: the picture a display
// shows instead of both when it had no time for skipped. Pixels, palette and stamp are next's.
inline Picture AfterSkipped(const Picture& skipped, const Picture& next) {
  Picture merged = next;
  merged.changedPixels = Union(skipped.changedPixels, next.changedPixels);
  merged.paletteChanged = skipped.paletteChanged || next.paletteChanged;
  return merged;
}

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the picture until the next call.
  virtual void Present(const Picture& picture) = 0;
  // Reads pending input; true when a keystroke or a close request arrived since the last call.
  virtual bool PollKeystroke() = 0;
  // Hands the display back (the text mode of the adapter); further calls do nothing.
  virtual void Close() = 0;
  // False while nothing presented could be seen (a minimised or hidden window): the layer
  // then presents nothing and wakes only as often as the effect's pace needs.
  virtual bool Showing() const { return true; }
};

// A backend that passes every call on to the next one; what it adds, it overrides.
class ForwardingBackend : public Backend {
 public:
  explicit ForwardingBackend(Backend& next) : next_(next) {}
  void Present(const Picture& picture) override { next_.Present(picture); }
  bool PollKeystroke() override { return next_.PollKeystroke(); }
  void Close() override { next_.Close(); }
  bool Showing() const override { return next_.Showing(); }

 private:
  Backend& next_;
};
