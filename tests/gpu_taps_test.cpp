#include <gtest/gtest.h>

#include "displays/sdl/gl_picture.h"

namespace {

// The shader reads a tap as its first source pixel and a weight, and takes the next pixel as
// the second: the texels must give back every tap of the CPU scaler, padded to whole rows.
TEST(TapTexels, GiveBackTheScalersTaps) {
  struct Case {
    Filter filter;
    int source, dest;
  };
  const Case cases[] = {
      {Filter::Nearest, 320, 320},  {Filter::Nearest, 200, 1080}, {Filter::Sharp, 320, 1000},
      {Filter::Sharp, 320, 1440},   {Filter::Sharp, 200, 750},    {Filter::Linear, 320, 2048},
      {Filter::Linear, 320, 2049},  {Filter::Linear, 200, 1},     {Filter::Sharp, 320, 7680},
      {Filter::Linear, 320, 100},
  };
  for (const auto& c : cases) {
    const std::vector<Tap> taps = AxisTaps(c.filter, c.source, c.dest);
    const std::vector<uint8_t> texels = TapTexels(taps);
    const size_t rows = (taps.size() + kTapsPerRow - 1) / kTapsPerRow;
    ASSERT_EQ(texels.size(), 4 * kTapsPerRow * rows) << c.dest;
    for (size_t d = 0; d < texels.size() / 4; ++d) {
      const uint8_t* texel = &texels[4 * d];
      if (d >= taps.size()) {
        EXPECT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0) << "padding at " << d << " of " << c.dest;
        continue;
      }
      const int first = texel[0] + 256 * texel[1], weight = texel[2];
      const Tap decoded{first, weight == 0 ? first : first + 1, weight};
      EXPECT_EQ(decoded, taps[d]) << "tap " << d << " of " << c.source << " -> " << c.dest;
    }
  }
}

}  // namespace
