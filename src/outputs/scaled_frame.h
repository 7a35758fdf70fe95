// A recording frame's pixels at a whole multiple of 320 x 240, each picture row repeated in
// the 5:6 row pattern and every pixel a square of scale x scale (nearest neighbour).
#pragma once

#include <cstdint>

#include "outputs/frame_timeline.h"

// The largest whole multiple a recording may be made at.
constexpr int kMaxRecordingScale = 6;

// The colours as 0xAARRGGBB, opaque, rows stride words apart.
void ScaledArgb(const StoredPicture& picture, int scale, uint32_t* argb, int stride);

// The planes of a picture in 4:2:0: luma at every pixel, the two chroma planes at every 2 x 2
// block.
struct Yuv420Planes {
  uint8_t* y;
  int yStride;
  uint8_t* cb;
  uint8_t* cr;
  int chromaStride;
};

// The colours in BT.601's limited range (luma 16-235, chroma 16-240), each chroma sample the
// mean of its block's four pixels.
void ScaledYuv420(const StoredPicture& picture, int scale, const Yuv420Planes& planes);
