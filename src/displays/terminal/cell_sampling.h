// What a cell shows of the picture: the colour of each half, as the colour mode names it, and
// when two cells look the same.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "adapter/backend.h"

// Rgb24, Palette256 and Standard16 draw each half-cell as the mean colour of the pixels it
// covers (Palette256 the nearest of entries 16-255, Standard16 the nearest of entries 0-15 as
// terminals set them by default); Indexed draws the nearest pixel's palette index and loads the
// terminal's palette from the DAC.
enum class ColourMode { Rgb24, Palette256, Indexed, Standard16 };

// How cells are drawn.
struct CellStyle {
  ColourMode colours = ColourMode::Rgb24;
  bool halfBlocks = true;  // false: one colour a cell, drawn as a coloured space (no UTF-8)
};

// A cell colour as the terminal is told it: 0xRRGGBB in 24-bit mode, else a palette index.
using CellColour = uint32_t;
constexpr CellColour kUnknownColour = 0xFFFFFFFF;
// Indexed mode's black around the picture, sent as 24-bit black: every palette entry is the DAC's.
constexpr CellColour kTrueBlack = 0x1000000;

struct Cell {
  CellColour upper = kUnknownColour, lower = kUnknownColour;
  bool operator==(const Cell&) const = default;
};

// A colour in OKLab, where distance follows how different two colours look.
struct Oklab {
  float lightness, a, b;
};
Oklab ToOklab(Rgb8 colour);
float OklabDistance(Oklab x, Oklab y);

// Entry n of the 256-colour palette as terminals set it by default: 0-15 xterm's standard
// colours, 16-231 the 6x6x6 cube, 232-255 the grey ramp.
Rgb8 DefaultPaletteColour(int n);

// The 256-colour palette's entries in OKLab, for the nearest-colour searches.
struct OklabPalette {
  OklabPalette();
  // ToOklab through a table of the channels' linear intensities.
  Oklab Convert(Rgb8 colour) const;

  std::array<Oklab, 256> entries;
  std::array<float, 256> linear;  // each 8-bit sRGB intensity, linear
};

// The entry of the cube (16-231) or grey ramp (232-255) that looks nearest (OKLab): the cube
// levels next to each channel's nearest and the greys next to the colour's lightness.
uint8_t NearestPaletteColour(Rgb8 colour, const OklabPalette& palette);
// The entry of the 16 standard colours (0-15) that looks nearest (OKLab).
uint8_t NearestStandardColour(Rgb8 colour, const OklabPalette& palette);

// One axis of the area-averaging: which source pixels make each output pixel, and how much.
struct AxisWeights {
  std::vector<int> first;      // per output pixel, its first source pixel
  std::vector<int> offset;     // per output pixel, where its weights start in weights (one more at the end)
  std::vector<float> weights;  // the share of each source pixel, summing to 1 per output pixel
};

// How the pixels of the 320 x 200 picture make the half-cells of an area of cells.
struct AreaSampling {
  AreaSampling() = default;
  explicit AreaSampling(Rect area);

  AxisWeights across, down;                    // 320 -> area columns, 200 -> twice the area rows
  OklabPalette oklab;                          // the terminal's default colours (Palette256, Standard16)
  std::vector<int> nearestColumn, nearestRow;  // the pixel nearest each half-cell's centre (Indexed)
};

namespace cell_encoding {

// The cells of one picture, a grid row at a time: the picture's in `area` (sampled as the
// style's colour mode says), black around it.
class CellSampler {
 public:
  CellSampler(const Picture& picture, CellStyle style, Rect area, const AreaSampling& sampling);

  // Writes the cells of grid row `row`, columns [left, right), to cells.
  void SampleRow(int row, int left, int right, Cell* cells);

 private:
  // A half-cell's mean as the colour mode names it.
  CellColour ToNamedColour(const float* rgb);

  const Picture& picture_;
  CellStyle style_;
  Rect area_;
  const AreaSampling& sampling_;
  CellColour black_;
  const std::array<uint8_t, 256>& nearestLevel_;
  std::array<float, 768> palette_;   // the palette as floats, three a colour (not Indexed)
  const OklabPalette& oklab_;
  std::vector<float> upper_, lower_;  // a row's half-cell means, three floats each
  // Palette256 and Standard16: the entries found for means met before, direct-mapped by the mean.
  static constexpr int kNearestCacheBits = 12;
  std::vector<CellColour> nearestKeys_;
  std::vector<uint8_t> nearestValues_;
};

// Indexed mode: whether two cell colours look the same with the palette loaded.
inline bool SameColour(CellColour a, CellColour b, const std::array<Rgb8, 256>& palette) {
  if (a == b) return a != kUnknownColour;
  if (a == kUnknownColour || b == kUnknownColour) return false;
  const Rgb8 black{0, 0, 0};
  return (a == kTrueBlack ? black : palette[a]) == (b == kTrueBlack ? black : palette[b]);
}

// Indexed mode: whether two cells look the same. A cell whose pixels moved to another index
// of the same colour is left as it is, so a brush that raises indices through a ramp of
// repeated colours sends only the cells whose colour changed.
inline bool SameColours(Cell shown, Cell target, const std::array<Rgb8, 256>& palette) {
  return SameColour(shown.upper, target.upper, palette) && SameColour(shown.lower, target.lower, palette);
}

// Indexed mode: a half whose colour the pen (foreground, background) already has takes the
// pen's index, so the cell needs no pen change for it (trails' ramp repeats colours). A later
// palette change that parts the two indices draws the cell again (SameColours).
inline Cell SharePen(Cell target, CellColour foreground, CellColour background, const std::array<Rgb8, 256>& palette) {
  for (CellColour* half : {&target.upper, &target.lower}) {
    if (SameColour(*half, foreground, palette)) {
      *half = foreground;
    } else if (SameColour(*half, background, palette)) {
      *half = background;
    }
  }
  return target;
}

}  // namespace cell_encoding
