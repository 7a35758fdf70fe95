/*
 * Expands a stored palette picture into a frame at a whole multiple of its size, as ARGB words or
 * as 4:2:0 planes. Both converters first turn the 256 palette entries into output colours, so the
 * work for a pixel is a table lookup. Both find their source row through PictureRow. The caller
 * owns the output buffers and gives their strides, in words for ARGB and in bytes for the planes.
 */
#include "outputs/scaled_frame.h"

#include <array>

#include "adapter/monitor_fit.h"

namespace {

// The picture row that row `row` of a frame scale times 240 rows tall shows.
const uint8_t* PictureRow(const StoredPicture& picture, int scale, int row) {
  // The division undoes the scale before SourceRow picks the picture row: at scale 3, frame rows 3
  // to 5 all show SourceRow(1).
  return picture.pixels.data() + SourceRow(row / scale) * kScreenWidth;
}

// Each palette entry's luma, and its chroma before the offset and the division by 256 (four
// of them are added up before they are rounded).
struct PaletteYuv {
  std::array<uint8_t, 256> y{};
  std::array<int, 256> cb{}, cr{};
};

// White gives (220 * 255 + 128) >> 8 = 219, plus 16 is luma 235; black gives 16. Each chroma row's
// weights add up to zero, so greys have chroma 0 here and 128 once the offset is added.
PaletteYuv ConvertPalette(const std::array<Rgb8, 256>& palette) {
  PaletteYuv yuv;
  for (int i = 0; i < 256; ++i) {
    const int r = palette[i].red, g = palette[i].green, b = palette[i].blue;
    yuv.y[i] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    yuv.cb[i] = -38 * r - 74 * g + 112 * b;
    yuv.cr[i] = 112 * r - 94 * g - 18 * b;
  }
  return yuv;
}

}  // namespace

void ScaledArgb(const StoredPicture& picture, int scale, uint32_t* argb, int stride) {
  std::array<uint32_t, 256> colour{};
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = picture.palette[i];
    colour[i] = 0xff000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
  }
  const int width = kScreenWidth * scale;
  for (int row = 0; row < kRecordingHeight * scale; ++row) {
    const uint8_t* source = PictureRow(picture, scale, row);
    uint32_t* out = argb + static_cast<ptrdiff_t>(row) * stride;
    for (int x = 0; x < width; ++x) out[x] = colour[source[x / scale]];
  }
}

// Works on blocks of 2 x 2 frame pixels. Width and height are even at every whole scale, so row +
// 1 and x + 1 stay inside the frame. A block can straddle picture pixels: at scale 3 the one at x
// = 2 covers source columns 0 and 1.
void ScaledYuv420(const StoredPicture& picture, int scale, const Yuv420Planes& planes) {
  const PaletteYuv yuv = ConvertPalette(picture.palette);
  const int width = kScreenWidth * scale;
  for (int row = 0; row < kRecordingHeight * scale; row += 2) {
    const uint8_t* upper = PictureRow(picture, scale, row);
    const uint8_t* lower = PictureRow(picture, scale, row + 1);
    uint8_t* yUpper = planes.y + static_cast<ptrdiff_t>(row) * planes.yStride;
    uint8_t* yLower = yUpper + planes.yStride;
    uint8_t* cb = planes.cb + static_cast<ptrdiff_t>(row / 2) * planes.chromaStride;
    uint8_t* cr = planes.cr + static_cast<ptrdiff_t>(row / 2) * planes.chromaStride;
    for (int x = 0; x < width; x += 2) {
      const uint8_t a = upper[x / scale], b = upper[(x + 1) / scale];
      const uint8_t c = lower[x / scale], d = lower[(x + 1) / scale];
      yUpper[x] = yuv.y[a];
      yUpper[x + 1] = yuv.y[b];
      yLower[x] = yuv.y[c];
      yLower[x + 1] = yuv.y[d];
      // Rounded half up: the mean of four, divided by 256.
      cb[x / 2] = static_cast<uint8_t>(((yuv.cb[a] + yuv.cb[b] + yuv.cb[c] + yuv.cb[d] + 512) >> 10) + 128);
      // Four pure reds add up to 114240; with 512 added and shifted by 10 that is 112, so cr is
      // 240. Four cyans give -112 and so 16.
      cr[x / 2] = static_cast<uint8_t>(((yuv.cr[a] + yuv.cr[b] + yuv.cr[c] + yuv.cr[d] + 512) >> 10) + 128);
    }
  }
}
