// The few GIF blocks a recording is made of, appended to a byte buffer, and the LZW
// compressor for the image data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "adapter/backend.h"

namespace gif {

// "GIF89a", the logical screen of width x height and its global colour table (2 to 256
// colours, a power of two).
void AppendHeader(std::vector<uint8_t>& out, int width, int height, std::span<const Rgb8> colours);
// The application extension that makes viewers repeat the animation forever.
void AppendLoopForever(std::vector<uint8_t>& out);
// A graphic control extension: shown for delay centiseconds, then left in place; pixels of
// the transparent index (none when negative) leave the picture beneath them.
void AppendFrameControl(std::vector<uint8_t>& out, int delay, int transparent = -1);
// An image at rect with its own colour table (2 to 256 colours, a power of two) or, when
// localColours is empty, the global one; indices are rect's pixels row by row, each below
// the size of the table in use (globalTableSize when there is no local table). Where
// alternatives is not empty, pixel i may be written as alternatives[i] instead, which shows
// the same. The codes start at the smallest size that holds the largest index.
void AppendImage(std::vector<uint8_t>& out, Rect rect, std::span<const Rgb8> localColours, int globalTableSize,
                 std::span<const uint8_t> indices, std::span<const uint8_t> alternatives = {});
// The end of the file.
void AppendTrailer(std::vector<uint8_t>& out);

// Image data: the minimum code size (2 to 8), the variable-length LZW codes of indices
// (each below 1 << minCodeSize) in sub-blocks of at most 255 bytes, and the block terminator.
// Where alternatives (as long as indices) is not empty, a pixel is written as its alternative
// when that continues the string being coded and its index does not.
void AppendImageData(std::vector<uint8_t>& out, int minCodeSize, std::span<const uint8_t> indices,
                     std::span<const uint8_t> alternatives = {});

}  // namespace gif
