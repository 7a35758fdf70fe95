#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "icon.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// A 320 x 200 RGB picture painted by colourAt(x, y).
std::vector<uint8_t> Paint(const std::function<Rgb(int, int)>& colourAt) {
  std::vector<uint8_t> picture(320 * 200 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb colour = colourAt(x, y);
      std::copy(colour.begin(), colour.end(), picture.begin() + (y * 320 + x) * 3);
    }
  }
  return picture;
}

Rgb IconPixel(const std::vector<uint8_t>& icon, int size, int x, int y) {
  const uint8_t* p = icon.data() + (y * size + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(CropFits, MultipleOfFiveRowsInsideThePicture) {
  struct Case {
    IconCrop crop;
    bool fits;
  };
  const Case cases[] = {
      {{40, 0, 200}, true},  {{0, 0, 120}, true},   {{80, 0, 200}, true},  {{0, 195, 5}, true},
      {{81, 0, 200}, false}, {{0, 1, 200}, false},  {{0, 0, 121}, false},  {{0, 0, 0}, false},
      {{-1, 0, 100}, false}, {{0, -5, 100}, false}, {{315, 0, 5}, false},  {{314, 0, 5}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CropFits(c.crop), c.fits) << c.crop.left << "," << c.crop.top << " " << c.crop.rows;
  }
}

// Every icon size, from a whole divisor of the crop to an enlargement, and odd ones.
constexpr int kSizes[] = {48, 128, 256, 7, 1, 40};

TEST(SquareIcon, ShowsOnlyTheCropAsASquareOnScreen) {
  // White around the 150-row, 180-column square at (70, 25), black inside: any pixel read
  // from outside the crop (a wrong edge, rows and columns swapped) greys the icon.
  const IconCrop crop{70, 25, 150};
  const auto picture = Paint([](int x, int y) { return x >= 70 && x < 250 && y >= 25 && y < 175 ? kBlack : kWhite; });
  for (int size : kSizes) {
    const auto icon = SquareIcon(picture.data(), crop, size);
    ASSERT_EQ(icon.size(), size_t(size) * size * 3);
    EXPECT_EQ(icon, std::vector<uint8_t>(icon.size(), 0)) << size;
  }
}

TEST(SquareIcon, EachPixelIsTheAreaWeightedMean) {
  // Red left half of the crop, blue right half: whole icon columns stay pure, and an odd
  // size's middle column takes exactly half of each (127.5 rounds up).
  const IconCrop crop{40, 0, 200};
  const auto picture = Paint([](int x, int) { return x < 160 ? kRed : kBlue; });
  for (int size : kSizes) {
    const auto icon = SquareIcon(picture.data(), crop, size);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const Rgb expected = 2 * x + 1 < size ? kRed : 2 * x + 1 > size ? kBlue : Rgb{128, 0, 128};
        ASSERT_EQ(IconPixel(icon, size, x, y), expected) << size << ": " << x << "," << y;
      }
    }
  }
  // A one-pixel icon of a crop with one white row in 200 is 1/200 white.
  const auto line = Paint([](int, int y) { return y == 100 ? kWhite : kBlack; });
  EXPECT_EQ(IconPixel(SquareIcon(line.data(), crop, 1), 1, 0, 0), (Rgb{1, 1, 1}));
}

}  // namespace
