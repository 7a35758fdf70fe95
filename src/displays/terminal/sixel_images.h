// Pictures as sixel images: the picture once, then only what changes. Where the terminal shares
// its colour registers between images, a palette change is sent as the registers' new colours
// alone, which recolour every pixel drawn with them, as the adapter's DAC does; elsewhere each
// change is an image of the changed area with its own colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/backend.h"
#include "displays/terminal/pixel_layout.h"

// Turns shared colour registers on (xterm's mode 1070 reset), and back to private ones.
constexpr char kShareColourRegisters[] = "\x1b[?1070l";
constexpr char kPrivateColourRegisters[] = "\x1b[?1070h";

// A sixel colour register's value: each channel in percent, as sixel defines colours.
struct SixelColour {
  uint8_t red, green, blue;
  bool operator==(const SixelColour&) const = default;
};
SixelColour ToSixelColour(Rgb8 colour);

// For each palette index, the first index of the same colour.
void FirstOfColour(const std::array<SixelColour, 256>& colours, std::array<uint16_t, 256>& first);

// The register each palette index is drawn with, for `registers` registers: index n itself
// when there are 256 or more; else registers for the most used index and then, in turn, the
// one worst served so far (its pixels in the area times its squared RGB distance to the
// nearest register), and every index the register of the nearest colour among those.
struct RegisterChoice {
  std::array<uint16_t, 256> registerOf;  // each palette index's register
  std::vector<uint8_t> owner;            // the index whose colour each register shows
};
RegisterChoice ChooseRegisters(const Picture& picture, Rect area, int registers);

class SixelImages {
 public:
  // registers: how many the terminal has; shared: its registers are shared between images
  // (then used only with 256 or more); repaint: the bytes that make the terminal repaint its
  // window, sent after the registers change (xterm shows new register colours only then).
  SixelImages(int registers, bool shared, std::string repaint = {});
  // Whether palette changes go out as register values alone.
  bool SharesRegisters() const { return shared_; }
  // Forgets what the terminal shows: the next frame clears the screen and draws it all.
  void Reset(const PixelPlacement& placement);
  // Appends the bytes that bring the terminal's picture up to this one; nothing when nothing
  // changed.
  void Encode(const Picture& picture, std::string& out);

 private:
  // Whether a changed pixel is drawn again: where the screen shows another colour when `merge`
  // (sameColour_ current), else another index.
  bool Redrawn(bool merge, uint8_t now, uint8_t shown) const {
    return merge ? sameColour_[now] != sameColour_[shown] : now != shown;
  }
  // Brings sameColour_ up to loaded_.
  void FollowSameColours();
  // The bounding box of the changed pixels that are drawn again (empty: none).
  Rect RedrawnPixels(const Picture& picture);
  // Takes the picture's palette as the colours the screen's pixels are drawn in; with shared
  // registers, numbers them anew (to be defined by the whole picture that follows).
  void LoadPalette(const Picture& picture);
  // An image of `area` (image pixels, on cell boundaries) at its place, defining the registers
  // its pixels use when `define`; only the changed pixels that are drawn again (Redrawn) when
  // `changedOnly` (the rest are left unset, so the screen keeps them).
  void AppendImage(const Picture& picture, Rect area, bool define, bool changedOnly, std::string& out);
  // Appends one band's sixels from bits_ (per register, of `registers`, and picture column of
  // the image, of `columns`) and runs_ (the picture columns each register has pixels in, as
  // spans): each register's runs of columns drawn left to right in as few passes as their
  // overlaps allow, switching colour within a pass, so a run costs no carriage return and no
  // blank run from the left edge. Clears the bits it drew.
  void AppendBand(int columns, int registers, std::string& out);
  // The image area that covers the picture's rectangle, widened to cell boundaries, its top on
  // the cell row whose bands of six rows cut the fewest picture rows.
  Rect ImageArea(Rect changed) const;

  int registers_;
  bool shared_;
  std::string repaint_;
  bool whole_ = true;
  PixelPlacement placement_;
  std::array<SixelColour, 256> loaded_{};  // each index's colour as the screen shows it
  std::array<uint16_t, 256> registerOfIndex_{};  // with shared registers: each index's register
  bool drawnMerged_ = false;  // changed pixels were drawn with the registers of their colours
  std::array<uint16_t, 256> sameColour_{};  // each index's first index of its colour in loaded_
  bool sameColourCurrent_ = false;          // sameColour_ follows loaded_
  bool sameColourShares_ = false;           // some index's first index of its colour is another
  std::vector<uint8_t> bits_;               // a band's sixels, per register and picture column
  std::vector<int> columnStart_;            // each picture column's first image column, then the width
  struct ColumnRun {
    int start, end, reg;  // picture columns [start, end) where register reg has pixels in the band
  };
  std::vector<ColumnRun> runs_;   // a band's spans, then its runs by start
  std::vector<uint8_t> runDrawn_;  // which of them are drawn
  std::vector<ColumnRun> byRegister_;  // the band's spans grouped by register
  std::vector<int> spanCount_;         // per register, its spans in the band (zero between bands)
  std::vector<int> usedRegisters_;     // the registers the band's spans use
  std::vector<char> bandBytes_;   // a band's bytes as they are written
  std::vector<uint8_t> pending_;  // per picture column, the band's pixels in runs not drawn yet
  // Each screen pixel's index, or one of the same colour that it was left at.
  std::vector<uint8_t> shown_ = std::vector<uint8_t>(kScreenPixels);
  std::string wholeBody_;          // the whole picture's sixels, after its definitions
  bool wholeBodyCurrent_ = false;  // wholeBody_ holds the pixels of the picture shown
};
