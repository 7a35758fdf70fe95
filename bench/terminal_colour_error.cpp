// How far the 256-colour mode's colours are from the pictures' own, over plasma's and trails'
// frames at 200 x 60: the mean OKLab distance between each half-cell and the entry drawn for
// it, for the nearest entry to the half-cell's mean by RGB distance and by OKLab distance, and
// the least any one entry a half-cell could have. The distance is taken three ways: to the
// half-cell's mean colour (8-bit sRGB, what the encoder averages), to each pixel it covers
// (weighted by the area covered), and to the mean of the covered light (linear intensities).
// The least possible is a search of all 240 entries, so every third plasma frame and every
// eighth trails frame is measured.
#include <algorithm>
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

// The entry of 16-255 with the least error as `error` gives it.
template <typename Error>
int LeastError(Error error) {
  int best = 16;
  double bestError = INFINITY;
  for (int n = 16; n < 256; ++n) {
    if (const double e = error(n); e < bestError) bestError = e, best = n;
  }
  return best;
}

Rgb8 Rounded(const float* channels) {
  const auto round = [](float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
  return {round(channels[0]), round(channels[1]), round(channels[2])};
}

float LinearToSrgb(float linear) {
  return 255 * (linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f);
}

enum Choice { kRgbNearest, kOklabNearest, kLeast, kChoices };
enum Target { kMean, kPixels, kLight, kTargets };
constexpr const char* kTargetNames[kTargets] = {"to the mean colour", "to each pixel", "to the mean light"};

struct Errors {
  double sum[kTargets][kChoices] = {};
  double darkRgb = 0, darkOklab = 0;
  long halves = 0, dark = 0;
};

void Measure(const std::vector<ShownPicture>& frames, size_t every, Errors& errors) {
  TerminalShadow shadow;
  shadow.Reset({200, 60});
  const OklabPalette& palette = shadow.sampling.oklab;
  const AxisWeights &down = shadow.sampling.down, &across = shadow.sampling.across;
  struct Covered {
    Oklab colour;
    float weight;
  };
  std::vector<Covered> covered;
  for (size_t f = 0; f < frames.size(); f += every) {
    const Picture picture = frames[f].AsPicture();
    std::array<Oklab, 256> pixelColours;
    for (int i = 0; i < 256; ++i) pixelColours[i] = palette.Convert(picture.palette[i]);
    for (int y = 0; y < 2 * shadow.area.height; ++y) {
      for (int x = 0; x < shadow.area.width; ++x) {
        float mean[3] = {}, light[3] = {};
        covered.clear();
        for (int k = down.offset[y]; k < down.offset[y + 1]; ++k) {
          const uint8_t* row = picture.pixels + (down.first[y] + k - down.offset[y]) * kScreenWidth;
          for (int j = across.offset[x]; j < across.offset[x + 1]; ++j) {
            const uint8_t index = row[across.first[x] + j - across.offset[x]];
            const float weight = down.weights[k] * across.weights[j];
            const Rgb8 c = picture.palette[index];
            const uint8_t channels[3] = {c.red, c.green, c.blue};
            for (int i = 0; i < 3; ++i) mean[i] += weight * channels[i], light[i] += weight * palette.linear[channels[i]];
            covered.push_back({pixelColours[index], weight});
          }
        }
        const Rgb8 meanColour = Rounded(mean);
        const float lightSrgb[3] = {LinearToSrgb(light[0]), LinearToSrgb(light[1]), LinearToSrgb(light[2])};
        const Oklab toMean = palette.Convert(meanColour), toLight = palette.Convert(Rounded(lightSrgb));
        const auto error = [&](Target target, int n) -> double {
          const Oklab entry = palette.entries[n];
          if (target == kMean) return OklabDistance(toMean, entry);
          if (target == kLight) return OklabDistance(toLight, entry);
          double sum = 0;
          for (const Covered& pixel : covered) sum += pixel.weight * OklabDistance(pixel.colour, entry);
          return sum;
        };
        const int byRgb = NearestByRgb(meanColour), byOklab = NearestPaletteColour(meanColour, palette);
        for (int t = 0; t < kTargets; ++t) {
          const auto target = static_cast<Target>(t);
          errors.sum[t][kRgbNearest] += error(target, byRgb);
          errors.sum[t][kOklabNearest] += error(target, byOklab);
          errors.sum[t][kLeast] += target == kMean ? error(target, byOklab)
                                                   : error(target, LeastError([&](int n) { return error(target, n); }));
        }
        ++errors.halves;
        // Dark saturated colours: trails' dark reds and their like.
        const int most = std::max({meanColour.red, meanColour.green, meanColour.blue}),
                  least = std::min({meanColour.red, meanColour.green, meanColour.blue});
        if (most > 0 && most < 128 && least * 2 < most) {
          errors.darkRgb += error(kMean, byRgb), errors.darkOklab += error(kMean, byOklab), ++errors.dark;
        }
      }
    }
  }
}

void Report(const char* name, const Errors& e) {
  std::printf("%s, %ld halves\n", name, e.halves);
  for (int t = 0; t < kTargets; ++t) {
    const double rgb = e.sum[t][kRgbNearest] / e.halves, oklab = e.sum[t][kOklabNearest] / e.halves,
                 least = e.sum[t][kLeast] / e.halves;
    std::printf("  %-19s RGB-nearest %.4f, OKLab-nearest %.4f (%.1f %% lower), least possible %.4f (%.1f %% lower)\n",
                kTargetNames[t], rgb, oklab, 100 * (1 - oklab / rgb), least, 100 * (1 - least / rgb));
  }
  std::printf("  dark saturated %ld: %.4f -> %.4f (%.1f %% lower)\n", e.dark, e.darkRgb / std::max(1L, e.dark),
              e.darkOklab / std::max(1L, e.dark), 100 * (1 - e.darkOklab / std::max(1e-9, e.darkRgb)));
}

}  // namespace

int main() {
  Errors plasma, trails;
  Measure(PicturesOfRun({.steps = 301}, [](Vga& vga) { RunPlasma(vga); }), 3, plasma);
  for (uint32_t seed : {1u, 2u, 3u}) {
    Measure(PicturesOfRun({.steps = 2500u * 800 / 70, .passesPerSecond = 2500}, [seed](Vga& vga) { RunTrails(vga, seed); }), 8,
            trails);
  }
  Report("plasma", plasma);
  Report("trails", trails);
}
