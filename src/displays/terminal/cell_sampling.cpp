/*
 * Turns a picture of palette indices into terminal cells, each with an upper and a lower colour.
 * AreaSampling holds the tables that map the picture area's half cells to source pixels; a
 * CellSampler made for one picture reads them to fill one row of cells at a time, with black
 * outside the area. Indexed mode copies the nearest pixel's palette index. The other modes average
 * the pixels under each half cell and, except in Rgb24, replace the mean with the terminal palette
 * entry nearest to it in OKLab.
 */
#include "displays/terminal/cell_sampling.h"

#include <algorithm>
#include <cmath>

namespace {

// The first step is 95 and the others 40, which is why NearestCubeLevel treats the low values
// apart.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// xterm's 16 standard colours, which most terminals share.
constexpr Rgb8 kStandardColours[16] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
                                      {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
                                      {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                      {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Undoes the sRGB transfer curve: 0 to 255 becomes light intensity 0 to 1, which the matrices of
// FromLinear expect.
float Linear(int value) {
  const float c = static_cast<float>(value) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The weights of l, m and s each add up to 1, so a grey gives three equal cube roots, a and b near
// 0, and a lightness that is the cube root of its intensity. NearestPaletteColour relies on that
// to find greys.
Oklab FromLinear(float red, float green, float blue) {
  const float l = std::cbrt(0.4122214708f * red + 0.5363325363f * green + 0.0514459929f * blue);
  const float m = std::cbrt(0.2119034982f * red + 0.6806995451f * green + 0.1073969566f * blue);
  const float s = std::cbrt(0.0883024619f * red + 0.2817188376f * green + 0.6299787005f * blue);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Orders colours as the true distance does, without the square root, so the searches compare this.
float SquaredDistance(Oklab x, Oklab y) {
  const float dl = x.lightness - y.lightness, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// The cube level nearest to an 8-bit intensity.
int NearestCubeLevel(int value) {
  // The limits lie midway between levels: 48 between 0 and 95, 115 between 95 and 135. From there
  // the division works: 154 gives 119 / 40 = 2 (level 135) and 155 gives 3 (level 175).
  if (value < 48) return 0;
  if (value < 115) return 1;
  return (value - 35) / 40;
}

// Source pixels [0, source) spread over output pixels [0, output), each output pixel the
// area-weighted mean of the source pixels it covers (exact in units of 1/output).
AxisWeights MakeAxisWeights(int source, int output) {
  // Both axes are measured in units where output pixel i spans [i * source, (i + 1) * source) and
  // source pixel s spans [s * output, (s + 1) * output), so overlaps are whole numbers. For source
  // 3 and output 2, pixel 0 spans [0, 3) and takes 2/3 of source 0 and 1/3 of source 1; pixel 1
  // takes 1/3 of source 1 and 2/3 of source 2. That gives first {0, 1} and offset {0, 2, 4}.
  AxisWeights axis;
  axis.offset.push_back(0);
  for (int i = 0; i < output; ++i) {
    const int64_t low = int64_t{i} * source, high = int64_t{i + 1} * source;
    const int first = static_cast<int>(low / output);
    axis.first.push_back(first);
    for (int s = first; int64_t{s} * output < high; ++s) {
      const int64_t covered = std::min(high, int64_t{s + 1} * output) - std::max(low, int64_t{s} * output);
      axis.weights.push_back(static_cast<float>(covered) / static_cast<float>(source));
    }
    // One entry more than there are output pixels, so offset[i] to offset[i + 1] bounds the
    // weights of the last pixel too.
    axis.offset.push_back(static_cast<int>(axis.weights.size()));
  }
  return axis;
}

// Every 8-bit intensity as itself: the levels of a picture whose palette can take any.
constexpr std::array<uint8_t, 256> MakeEveryLevel() {
  std::array<uint8_t, 256> levels{};
  for (int value = 0; value < 256; ++value) levels[value] = static_cast<uint8_t>(value);
  return levels;
}

constexpr std::array<uint8_t, 256> kEveryLevel = MakeEveryLevel();

// In 24-bit mode a mean is rounded to the nearest level the picture's palette can take:
// averaging makes colours between them, and a change by less than a level is not worth
// sending. The 256-colour and 16-colour mappings are coarser than that, so they take the mean
// as it is.
CellColour ToCellColour(const float* rgb, const std::array<uint8_t, 256>& nearestLevel) {
  // Adding a half before the cast truncates rounds to the nearest value, and the minimum caps the
  // sum at 255.
  const auto channel = [&](int i) { return static_cast<uint8_t>(std::min(255.0f, rgb[i] + 0.5f)); };
  return CellColour{nearestLevel[channel(0)]} << 16 | CellColour{nearestLevel[channel(1)]} << 8 | nearestLevel[channel(2)];
}

// Output pixels [first, last) of output row `row`, three floats each, from the picture.
void MeanRow(const AreaSampling& sampling, const uint8_t* pixels, const std::array<float, 768>& palette, int row,
             int first, int last, float* rgb) {
  // The sums below accumulate over several source rows, so they must start from zero.
  std::fill(rgb, rgb + 3 * (last - first), 0.0f);
  const AxisWeights& down = sampling.down;
  const AxisWeights& across = sampling.across;
  for (int k = down.offset[row]; k < down.offset[row + 1]; ++k) {
    const float rowWeight = down.weights[k];
    // Weight k belongs to the source row as far past first[row] as k is past offset[row].
    const uint8_t* source = pixels + (down.first[row] + k - down.offset[row]) * kScreenWidth;
    for (int x = first; x < last; ++x) {
      float red = 0, green = 0, blue = 0;
      const uint8_t* from = source + across.first[x];
      for (int j = across.offset[x]; j < across.offset[x + 1]; ++j) {
        // Pixels are palette indices, which cannot be averaged themselves, so each is looked up
        // first.
        const float* entry = &palette[3 * *from++];
        const float weight = across.weights[j];
        red += weight * entry[0];
        green += weight * entry[1];
        blue += weight * entry[2];
      }
      float* into = rgb + 3 * (x - first);
      into[0] += rowWeight * red;
      into[1] += rowWeight * green;
      into[2] += rowWeight * blue;
    }
  }
}

}  // namespace

Oklab ToOklab(Rgb8 colour) { return FromLinear(Linear(colour.red), Linear(colour.green), Linear(colour.blue)); }

float OklabDistance(Oklab x, Oklab y) { return std::sqrt(SquaredDistance(x, y)); }

Rgb8 DefaultPaletteColour(int n) {
  if (n < 16) return kStandardColours[n];
  if (n >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (n - 232));
    return {grey, grey, grey};
  }
  // The cube index is 36 * red + 6 * green + blue. For n = 110 it is 94, which splits into levels
  // 2, 3 and 4: the colour 135, 175, 215.
  const int cube = n - 16;
  return {static_cast<uint8_t>(kCubeLevels[cube / 36]), static_cast<uint8_t>(kCubeLevels[cube / 6 % 6]),
          static_cast<uint8_t>(kCubeLevels[cube % 6])};
}

OklabPalette::OklabPalette() {
  // This table must be filled before the next loop, because Convert reads it.
  for (int value = 0; value < 256; ++value) linear[value] = Linear(value);
  for (int n = 0; n < 256; ++n) entries[n] = Convert(DefaultPaletteColour(n));
}

Oklab OklabPalette::Convert(Rgb8 colour) const {
  return FromLinear(linear[colour.red], linear[colour.green], linear[colour.blue]);
}

// Entries 0 to 15 are never candidates. Taking the nearest level of each channel need not give the
// nearest colour in OKLab, so the neighbouring levels are tried too: at most 27 cube entries and
// four greys instead of all 240.
uint8_t NearestPaletteColour(Rgb8 colour, const OklabPalette& palette) {
  const Oklab target = palette.Convert(colour);
  int best = 16;
  float bestDistance = INFINITY;
  const auto consider = [&](int n) {
    if (const float d = SquaredDistance(target, palette.entries[n]); d < bestDistance) bestDistance = d, best = n;
  };
  const int red = NearestCubeLevel(colour.red), green = NearestCubeLevel(colour.green),
            blue = NearestCubeLevel(colour.blue);
  for (int r = std::max(0, red - 1); r <= std::min(5, red + 1); ++r) {
    for (int g = std::max(0, green - 1); g <= std::min(5, green + 1); ++g) {
      for (int b = std::max(0, blue - 1); b <= std::min(5, blue + 1); ++b) consider(16 + 36 * r + 6 * g + b);
    }
  }
  // The grey of the same lightness: OKLab's lightness of grey v is cbrt of its linear intensity.
  const float lightness = std::clamp(target.lightness, 0.0f, 1.0f);
  // Cubing the lightness gives linear intensity, and the sRGB curve turns that back into an 8-bit
  // grey level.
  const float level = 255.0f * (lightness * lightness * lightness <= 0.0031308f
                                    ? 12.92f * lightness * lightness * lightness
                                    : 1.055f * std::pow(lightness * lightness * lightness, 1 / 2.4f) - 0.055f);
  // Greys run 8, 18, 28 and so on, so level 128 gives about 12. The cast truncates, and the range
  // tried below reaches one further up than down to make up for it.
  const int grey = std::clamp(static_cast<int>((level - 8.0f) / 10.0f), 0, 23);
  for (int g = std::max(0, grey - 1); g <= std::min(23, grey + 2); ++g) consider(232 + g);
  return static_cast<uint8_t>(best);
}

// With 16 entries all are compared; on a tie the lower number stays.
uint8_t NearestStandardColour(Rgb8 colour, const OklabPalette& palette) {
  const Oklab target = palette.Convert(colour);
  int best = 0;
  for (int n = 1; n < 16; ++n) {
    if (SquaredDistance(target, palette.entries[n]) < SquaredDistance(target, palette.entries[best])) best = n;
  }
  return static_cast<uint8_t>(best);
}

// Rows are counted in half cells, two for each terminal row, hence twice the area's height.
AreaSampling::AreaSampling(Rect area)
    : across(MakeAxisWeights(kScreenWidth, area.width)), down(MakeAxisWeights(kScreenHeight, 2 * area.height)) {
  nearestColumn.resize(static_cast<size_t>(area.width));
  // The source column under the centre of output column x. With 320 source columns and a width of
  // 80, x = 0 gives 320 / 160 = 2, not the edge pixel 0.
  for (int x = 0; x < area.width; ++x) nearestColumn[x] = (2 * x + 1) * kScreenWidth / (2 * area.width);
  nearestRow.resize(static_cast<size_t>(2 * area.height));
  for (int y = 0; y < 2 * area.height; ++y) nearestRow[y] = (2 * y + 1) * kScreenHeight / (4 * area.height);
}

namespace cell_encoding {

CellSampler::CellSampler(const Picture& picture, CellStyle style, Rect area, const AreaSampling& sampling)
    : picture_(picture), style_(style), area_(area), sampling_(sampling),
      black_(style.colours == ColourMode::Indexed      ? kTrueBlack
             : style.colours == ColourMode::Palette256 ? NearestPaletteColour({0, 0, 0}, sampling.oklab)
                                                     : 0),
      nearestLevel_(picture.nearestLevel != nullptr ? *picture.nearestLevel : kEveryLevel), oklab_(sampling.oklab) {
  // Indexed cells hold palette indices, so neither the float palette, the search cache nor the row
  // buffers are needed.
  if (style.colours == ColourMode::Indexed) return;
  for (int i = 0; i < 256; ++i) {
    palette_[3 * i] = picture.palette[i].red;
    palette_[3 * i + 1] = picture.palette[i].green;
    palette_[3 * i + 2] = picture.palette[i].blue;
  }
  if (style.colours != ColourMode::Rgb24) {
    nearestKeys_.assign(size_t{1} << kNearestCacheBits, kUnknownColour);
    nearestValues_.resize(nearestKeys_.size());
  }
  upper_.resize(3 * static_cast<size_t>(std::max(0, area.width)));
  lower_.resize(upper_.size());
}

CellColour CellSampler::ToNamedColour(const float* rgb) {
  if (style_.colours == ColourMode::Rgb24) return ToCellColour(rgb, nearestLevel_);
  const CellColour mean = ToCellColour(rgb, kEveryLevel);
  // A frame's means repeat (plasma's few hundred a frame): each is searched for once.
  const size_t slot = (mean * 2654435761u) >> (32 - kNearestCacheBits);
  // The key is the whole mean, so two means that share a slot evict each other but never receive
  // each other's colour.
  if (nearestKeys_[slot] != mean) {
    const Rgb8 colour{static_cast<uint8_t>(mean >> 16), static_cast<uint8_t>(mean >> 8), static_cast<uint8_t>(mean)};
    nearestKeys_[slot] = mean;
    nearestValues_[slot] = style_.colours == ColourMode::Palette256 ? NearestPaletteColour(colour, oklab_)
                                                                  : NearestStandardColour(colour, oklab_);
  }
  return nearestValues_[slot];
}

// cells[0] is column left. The range may reach beyond the picture on either side; those cells keep
// the black filled in first.
void CellSampler::SampleRow(int row, int left, int right, Cell* cells) {
  const int pictureLeft = std::max(left, area_.x), pictureRight = std::min(right, area_.x + area_.width);
  const bool inPicture = row >= area_.y && row < area_.y + area_.height && pictureLeft < pictureRight;
  std::fill(cells, cells + std::max(0, right - left), Cell{black_, black_});
  if (!inPicture) return;
  const int pixelRow = 2 * (row - area_.y);
  if (style_.colours == ColourMode::Indexed) {
    // The nearest pixel of each half; without half blocks, the upper half's for the cell.
    const uint8_t* above = picture_.pixels + sampling_.nearestRow[pixelRow] * kScreenWidth;
    const uint8_t* below =
        style_.halfBlocks ? picture_.pixels + sampling_.nearestRow[pixelRow + 1] * kScreenWidth : above;
    for (int column = pictureLeft; column < pictureRight; ++column) {
      const int x = sampling_.nearestColumn[column - area_.x];
      cells[column - left] = {above[x], below[x]};
    }
    return;
  }
  // Three origins are in play: cells starts at left, the mean buffers at pictureLeft, and the
  // sampling tables at area_.x. With left 0 and the area at column 10, column 12 is cells[12],
  // table column 2 and floats 6 to 8 of the buffers.
  const int first = pictureLeft - area_.x, last = pictureRight - area_.x;
  MeanRow(sampling_, picture_.pixels, palette_, pixelRow, first, last, upper_.data());
  MeanRow(sampling_, picture_.pixels, palette_, pixelRow + 1, first, last, lower_.data());
  for (int column = pictureLeft; column < pictureRight; ++column) {
    float* above = &upper_[3 * (column - pictureLeft)];
    float* below = &lower_[3 * (column - pictureLeft)];
    // Without half blocks a cell shows one colour. Both halves cover equal heights, so their plain
    // average is the whole cell's mean, and storing it twice makes upper equal lower, which
    // ChooseStroke draws as a space.
    if (!style_.halfBlocks) {
      for (int i = 0; i < 3; ++i) above[i] = below[i] = (above[i] + below[i]) / 2;
    }
    cells[column - left] = {ToNamedColour(above), ToNamedColour(below)};
  }
}

}  // namespace cell_encoding
