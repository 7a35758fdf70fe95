// The one interface every display implements.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "screen/clock.h"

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
