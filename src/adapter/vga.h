// The adapter, the one layer the effects see: the VGA (this header), its refresh loop, the
// clocks and the Backend interface every display implements.
// The VGA: display memory, DAC and mode, and the six operations the effects use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapter/backend.h"
#include "adapter/refresh_loop.h"

constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t kTextMode = 0x03;      // 80 x 25 colour text

// One DAC register: three 6-bit intensities.
struct DacEntry {
  uint8_t red, green, blue;
  bool operator==(const DacEntry&) const = default;
};

// The palette that a switch to mode 13h loads.
extern const std::array<DacEntry, 256> kDefaultPalette;

// A 6-bit intensity as the display's 8-bit one: 63 becomes 255.
constexpr uint8_t To8Bit(uint8_t intensity) { return static_cast<uint8_t>((intensity << 2) | (intensity >> 4)); }

// For each 8-bit intensity, the nearest one To8Bit gives (the lower of two as near): what a
// mix of DAC colours rounds to, as the adapter could show it.
extern const std::array<uint8_t, 256> kNearestDacLevel;

// The 64 KiB segment of display memory; offsets are 16-bit and wrap, 0-63999 are shown.
class DisplayMemory {
 public:
  uint8_t& operator[](uint16_t offset) { return bytes_[offset]; }
  uint8_t operator[](uint16_t offset) const { return bytes_[offset]; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<uint8_t, 65536> bytes_{};
};

// Thrown by SignOff to end the program; the runner finishes the sign-off.
struct SignedOff {
  std::string text;
};

// The adapter. What it shows reaches the display through the refresh loop, which its timing
// operations hand over to.
class Vga final : public PictureSource {
 public:
  explicit Vga(RefreshLoop& loop) : loop_(loop) {}

  // Mode 13h: all pixels 0, the default palette; mode 03h: the display is handed back.
  void SetVideoMode(uint8_t mode);
  // Sets one DAC entry at once; the hardware keeps the low 6 bits of each intensity.
  void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  // Returns at the start of the next refresh period, never inside one under way.
  void WaitRetrace() { loop_.WaitRetrace(*this); }
  // True once a keystroke is waiting, removing nothing. The effect's main loop asks once a
  // pass, so a pass ends here: after --steps passes it is true as if a key were waiting, and
  // paced passes (trails' --speed) return when the next one is due.
  bool KeyWaiting() { return loop_.EndPass(*this); }
  // Waits n milliseconds of the effect's time; the sleep itself comes with the next
  // operation, together with any wait of its own: one wake-up for both.
  void PauseMs(uint16_t ms) { loop_.Pause(*this, ms); }
  // Ends the program with the closing line; does not return.
  [[noreturn]] void SignOff(std::string_view text);

  DisplayMemory FrameBuffer;

  const std::array<DacEntry, 256>& Dac() const { return dac_; }
  uint8_t Mode() const { return mode_; }
  bool ShowsPicture() const override { return mode_ == kGraphicsMode; }
  // The picture as shown now: frame buffer through the DAC, all of it marked changed.
  Picture CurrentPicture() const override;

 private:
  RefreshLoop& loop_;
  std::array<DacEntry, 256> dac_{};
  uint8_t mode_ = kTextMode;
};
