/*
 * Mode and DAC calls change stored state, which the refresh loop later reads through
 * CurrentPicture; only the switch to text mode acts on the display directly.
 */
#include "adapter/vga.h"

#include <cstring>

namespace {

constexpr std::array<uint8_t, 256> MakeNearestDacLevels() {
  std::array<uint8_t, 256> nearest{};
  // The nearest level never falls as value rises, so level carries over. The strict comparison
  // keeps the lower on a tie: between 0 and 4, 2 gives 0 and 3 gives 4.
  for (int value = 0, level = 0; value < 256; ++value) {
    while (level < 63 && To8Bit(level + 1) - value < value - To8Bit(level)) ++level;
    nearest[value] = To8Bit(level);
  }
  return nearest;
}

}  // namespace

const std::array<uint8_t, 256> kNearestDacLevel = MakeNearestDacLevels();

void Vga::SetVideoMode(uint8_t mode) {
  mode_ = mode;
  if (mode == kGraphicsMode) {
    std::memset(FrameBuffer.data(), 0, 65536);
    dac_ = kDefaultPalette;
  } else if (mode == kTextMode) {
    loop_.CloseDisplay();
  }
}

void Vga::SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  dac_[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63), static_cast<uint8_t>(blue & 63)};
}

// Copies the text, as the viewed characters may be gone once the stack unwinds.
void Vga::SignOff(std::string_view text) { throw SignedOff{std::string(text)}; }

Picture Vga::CurrentPicture() const {
  Picture picture{FrameBuffer.data(), {}, kWholeScreen, true};
  picture.nearestLevel = &kNearestDacLevel;
  for (int i = 0; i < 256; ++i) {
    picture.palette[i] = {To8Bit(dac_[i].red), To8Bit(dac_[i].green), To8Bit(dac_[i].blue)};
  }
  return picture;
}
