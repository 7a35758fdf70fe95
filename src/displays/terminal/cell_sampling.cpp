#include "displays/terminal/cell_sampling.h"

#include <algorithm>

namespace {

constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int Square(int value) { return value * value; }

int Distance(Rgb8 a, int red, int green, int blue) {
  return Square(a.red - red) + Square(a.green - green) + Square(a.blue - blue);
}

// The cube level nearest to an 8-bit intensity.
int NearestCubeLevel(int value) {
  if (value < 48) return 0;
  if (value < 115) return 1;
  return (value - 35) / 40;
}

// Source pixels [0, source) spread over output pixels [0, output), each output pixel the
// area-weighted mean of the source pixels it covers (exact in units of 1/output).
AxisWeights MakeAxisWeights(int source, int output) {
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
// sending. The 256-colour mapping is coarser than that, so it takes the mean as it is.
CellColor ToCellColor(const float* rgb, ColorMode mode, const std::array<uint8_t, 256>& nearestLevel) {
  const auto channel = [&](int i) { return static_cast<uint8_t>(std::min(255.0f, rgb[i] + 0.5f)); };
  if (mode == ColorMode::Palette256) return NearestPaletteColor({channel(0), channel(1), channel(2)});
  return CellColor{nearestLevel[channel(0)]} << 16 | CellColor{nearestLevel[channel(1)]} << 8 |
         nearestLevel[channel(2)];
}

// Output pixels [first, last) of output row `row`, three floats each, from the picture.
void MeanRow(const AreaSampling& sampling, const uint8_t* pixels, const std::array<float, 768>& palette, int row,
             int first, int last, float* rgb) {
  std::fill(rgb, rgb + 3 * (last - first), 0.0f);
  const AxisWeights& down = sampling.down;
  const AxisWeights& across = sampling.across;
  for (int k = down.offset[row]; k < down.offset[row + 1]; ++k) {
    const float rowWeight = down.weights[k];
    const uint8_t* source = pixels + (down.first[row] + k - down.offset[row]) * kScreenWidth;
    for (int x = first; x < last; ++x) {
      float red = 0, green = 0, blue = 0;
      const uint8_t* from = source + across.first[x];
      for (int j = across.offset[x]; j < across.offset[x + 1]; ++j) {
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

uint8_t NearestPaletteColor(Rgb8 color) {
  const int red = NearestCubeLevel(color.red), green = NearestCubeLevel(color.green),
            blue = NearestCubeLevel(color.blue);
  const int cubeDistance = Distance(color, kCubeLevels[red], kCubeLevels[green], kCubeLevels[blue]);
  const int mean = (color.red + color.green + color.blue) / 3;
  const int grey = std::clamp((mean - 3) / 10, 0, 23);
  int greyDistance = Distance(color, 8 + 10 * grey, 8 + 10 * grey, 8 + 10 * grey);
  int bestGrey = grey;
  if (grey < 23) {
    const int next = 8 + 10 * (grey + 1);
    if (const int d = Distance(color, next, next, next); d < greyDistance) greyDistance = d, bestGrey = grey + 1;
  }
  if (greyDistance < cubeDistance) return static_cast<uint8_t>(232 + bestGrey);
  return static_cast<uint8_t>(16 + 36 * red + 6 * green + blue);
}

AreaSampling::AreaSampling(Rect area)
    : across(MakeAxisWeights(kScreenWidth, area.width)), down(MakeAxisWeights(kScreenHeight, 2 * area.height)) {
  nearestColumn.resize(static_cast<size_t>(area.width));
  for (int x = 0; x < area.width; ++x) nearestColumn[x] = (2 * x + 1) * kScreenWidth / (2 * area.width);
  nearestRow.resize(static_cast<size_t>(2 * area.height));
  for (int y = 0; y < 2 * area.height; ++y) nearestRow[y] = (2 * y + 1) * kScreenHeight / (4 * area.height);
}

namespace cell_encoding {

CellSampler::CellSampler(const Picture& picture, CellStyle style, Rect area, const AreaSampling& sampling)
    : picture_(picture), style_(style), area_(area), sampling_(sampling),
      black_(style.colors == ColorMode::Indexed      ? kTrueBlack
             : style.colors == ColorMode::Palette256 ? NearestPaletteColor({0, 0, 0})
                                                     : 0),
      nearestLevel_(picture.nearestLevel != nullptr ? *picture.nearestLevel : kEveryLevel) {
  if (style.colors == ColorMode::Indexed) return;
  for (int i = 0; i < 256; ++i) {
    palette_[3 * i] = picture.palette[i].red;
    palette_[3 * i + 1] = picture.palette[i].green;
    palette_[3 * i + 2] = picture.palette[i].blue;
  }
  upper_.resize(3 * static_cast<size_t>(std::max(0, area.width)));
  lower_.resize(upper_.size());
}

void CellSampler::SampleRow(int row, int left, int right, Cell* cells) {
  const int pictureLeft = std::max(left, area_.x), pictureRight = std::min(right, area_.x + area_.width);
  const bool inPicture = row >= area_.y && row < area_.y + area_.height && pictureLeft < pictureRight;
  std::fill(cells, cells + std::max(0, right - left), Cell{black_, black_});
  if (!inPicture) return;
  const int pixelRow = 2 * (row - area_.y);
  if (style_.colors == ColorMode::Indexed) {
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
  const int first = pictureLeft - area_.x, last = pictureRight - area_.x;
  MeanRow(sampling_, picture_.pixels, palette_, pixelRow, first, last, upper_.data());
  MeanRow(sampling_, picture_.pixels, palette_, pixelRow + 1, first, last, lower_.data());
  for (int column = pictureLeft; column < pictureRight; ++column) {
    float* above = &upper_[3 * (column - pictureLeft)];
    float* below = &lower_[3 * (column - pictureLeft)];
    if (!style_.halfBlocks) {
      for (int i = 0; i < 3; ++i) above[i] = below[i] = (above[i] + below[i]) / 2;
    }
    cells[column - left] = {ToCellColor(above, style_.colors, nearestLevel_),
                            ToCellColor(below, style_.colors, nearestLevel_)};
  }
}

}  // namespace cell_encoding
