// How far the 256-colour mode's colours are from the pictures' own: the mean OKLab distance
// between each half-cell's mean colour and the entry drawn for it, over plasma's and trails'
// frames at 200 x 60, for the nearest entry by RGB distance and by OKLab distance.
#include <cmath>
#include <cstdio>

#include "displays/terminal/cell_sampling.h"
#include "displays/terminal/terminal_shadow.h"
#include "plasma/plasma.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {

// The entry of the cube (16-231) or grey ramp (232-255) nearest by RGB distance.
int NearestByRgb(Rgb8 colour) {
  int best = 16, bestDistance = 1 << 30;
  for (int n = 16; n < 256; ++n) {
    const Rgb8 entry = DefaultPaletteColour(n);
    const int dr = colour.red - entry.red, dg = colour.green - entry.green, db = colour.blue - entry.blue;
    if (const int d = dr * dr + dg * dg + db * db; d < bestDistance) bestDistance = d, best = n;
  }
  return best;
}

struct Errors {
  double rgb = 0, oklab = 0, darkRgb = 0, darkOklab = 0;
  long halves = 0, dark = 0;
};

void Measure(const std::vector<ShownPicture>& frames, Errors& errors) {
  TerminalShadow shadow;
  shadow.Reset({200, 60});
  const OklabPalette& palette = shadow.sampling.oklab;
  std::vector<Cell> cells(static_cast<size_t>(shadow.area.width));
  for (const ShownPicture& frame : frames) {
    Picture picture = frame.AsPicture();
    picture.nearestLevel = nullptr;  // the means as they are
    cell_encoding::CellSampler sampler(picture, {ColourMode::Rgb24, true}, shadow.area, shadow.sampling);
    for (int row = shadow.area.y; row < shadow.area.y + shadow.area.height; ++row) {
      sampler.SampleRow(row, shadow.area.x, shadow.area.x + shadow.area.width, cells.data());
      for (const Cell& cell : cells) {
        for (const CellColour half : {cell.upper, cell.lower}) {
          const Rgb8 mean{static_cast<uint8_t>(half >> 16), static_cast<uint8_t>(half >> 8), static_cast<uint8_t>(half)};
          const Oklab target = palette.Convert(mean);
          const double byRgb = OklabDistance(target, palette.entries[NearestByRgb(mean)]);
          const double byOklab = OklabDistance(target, palette.entries[NearestPaletteColour(mean, palette)]);
          errors.rgb += byRgb, errors.oklab += byOklab, ++errors.halves;
          // Dark saturated colours: trails' dark reds and their like.
          const int most = std::max({mean.red, mean.green, mean.blue}), least = std::min({mean.red, mean.green, mean.blue});
          if (most > 0 && most < 128 && least * 2 < most) errors.darkRgb += byRgb, errors.darkOklab += byOklab, ++errors.dark;
        }
      }
    }
  }
}

void Report(const char* name, const Errors& e) {
  std::printf("%-8s %9ld halves: RGB-nearest %.4f, OKLab-nearest %.4f (%.1f %% lower); dark saturated %ld: %.4f -> %.4f (%.1f %% lower)\n",
              name, e.halves, e.rgb / e.halves, e.oklab / e.halves, 100 * (1 - e.oklab / e.rgb), e.dark,
              e.darkRgb / std::max(1L, e.dark), e.darkOklab / std::max(1L, e.dark), 100 * (1 - e.darkOklab / std::max(1e-9, e.darkRgb)));
}

}  // namespace

int main() {
  Errors plasma, trails;
  Measure(PicturesOfRun({.steps = 301}, [](Vga& vga) { RunPlasma(vga); }), plasma);
  for (uint32_t seed : {1u, 2u, 3u}) {
    Measure(PicturesOfRun({.steps = 2500u * 800 / 70, .passesPerSecond = 2500}, [seed](Vga& vga) { RunTrails(vga, seed); }), trails);
  }
  Report("plasma", plasma);
  Report("trails", trails);
}
