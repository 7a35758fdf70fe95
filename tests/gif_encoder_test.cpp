#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "outputs/gif_encoder.h"

namespace {

struct Memory {
  const std::vector<uint8_t>& bytes;
  size_t position = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int length) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(length), memory->bytes.size() - memory->position);
  std::memcpy(into, memory->bytes.data() + memory->position, count);
  memory->position += count;
  return static_cast<int>(count);
}

// The pixels of the only image in a GIF, as giflib decodes them; empty if it cannot.
std::vector<uint8_t> DecodeOnlyImage(const std::vector<uint8_t>& bytes) {
  Memory memory{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
  if (gif == nullptr) return {};
  std::vector<uint8_t> pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    const SavedImage& image = gif->SavedImages[0];
    pixels.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

// Walks the sub-blocks of image data at start; their sizes, or empty if they run past the end.
std::vector<int> SubBlockSizes(const std::vector<uint8_t>& bytes, size_t start) {
  std::vector<int> sizes;
  for (size_t at = start; at < bytes.size(); at += bytes[at] + 1) {
    if (bytes[at] == 0) return sizes;
    sizes.push_back(bytes[at]);
  }
  return {};
}

struct EncoderCase {
  std::string name;
  int width, height;
  int tableBits;  // the colour table holds 1 << tableBits colours
  int codeSize;   // the codes start at the smallest size that holds the largest index, at least 2
  std::function<uint8_t(int x, int y, std::mt19937& random)> pixel;
};

// Random pixels fill the 4096-entry code table many times over at every code size, so
// the clear codes and every width from 3 to 12 bits are crossed in all of them.
const EncoderCase kCases[] = {
    {"OnePixel", 1, 1, 1, 2, [](int, int, std::mt19937&) { return uint8_t{1}; }},
    {"OnePixelWideTable", 1, 1, 8, 8, [](int, int, std::mt19937&) { return uint8_t{255}; }},
    {"AllValuesInOrder", 256, 40, 8, 8, [](int x, int, std::mt19937&) { return static_cast<uint8_t>(x); }},
    // Tables of 256 colours, indices below 8 and below 2.
    {"OneLongRun", 320, 240, 8, 3, [](int, int, std::mt19937&) { return uint8_t{7}; }},
    {"Random2ColoursOfAWideTable", 320, 240, 8, 2, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 2); }},
    {"Gradient", 320, 240, 8, 8, [](int x, int y, std::mt19937&) { return static_cast<uint8_t>((x + y) / 3); }},
    {"Random2Colours", 320, 240, 1, 2, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 2); }},
    {"Random4Colours", 320, 240, 2, 2, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 4); }},
    {"Random8Colours", 320, 240, 3, 3, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 8); }},
    {"Random16Colours", 320, 240, 4, 4, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 16); }},
    {"Random32Colours", 320, 240, 5, 5, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 32); }},
    {"Random64Colours", 320, 240, 6, 6, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 64); }},
    {"Random128Colours", 320, 240, 7, 7, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r() % 128); }},
    {"Random256Colours", 320, 240, 8, 8, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r()); }},
    {"RandomRunsOf256", 320, 240, 8, 8,
     [](int x, int y, std::mt19937& r) { return static_cast<uint8_t>(x % 7 == 0 ? r() : (x * y) >> 4); }},
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class GifEncoderTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(GifEncoderTest, DecodesToTheSamePixels) {
  const EncoderCase& c = GetParam();
  std::mt19937 random(2026);
  std::vector<uint8_t> indices;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) indices.push_back(c.pixel(x, y, random));
  std::vector<Rgb8> colours(size_t{1} << c.tableBits);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = {static_cast<uint8_t>(i), 0, 0};

  std::vector<uint8_t> bytes;
  gif::AppendHeader(bytes, c.width, c.height, colours);
  gif::AppendImage(bytes, {0, 0, c.width, c.height}, {}, static_cast<int>(colours.size()), indices);
  gif::AppendTrailer(bytes);

  EXPECT_EQ(DecodeOnlyImage(bytes), indices);
  // The image data: its minimum code size after the 13-byte header, the table and the
  // 10-byte image descriptor, then sub-blocks, all full but the last.
  const size_t data = 13 + 3 * colours.size() + 10;
  EXPECT_EQ(bytes[data], c.codeSize);
  const std::vector<int> sizes = SubBlockSizes(bytes, data + 1);
  ASSERT_FALSE(sizes.empty());
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 255) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, GifEncoderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A one-image GIF of width x height with a 256-colour table, each pixel coded as one of two.
std::vector<uint8_t> EncodeWithAlternatives(int width, int height, const std::vector<uint8_t>& indices,
                                            const std::vector<uint8_t>& alternatives) {
  std::vector<Rgb8> colours(256);
  std::vector<uint8_t> bytes;
  gif::AppendHeader(bytes, width, height, colours);
  gif::AppendImage(bytes, {0, 0, width, height}, {}, 256, indices, alternatives);
  gif::AppendTrailer(bytes);
  return bytes;
}

TEST(GifEncoderAlternatives, EveryPixelDecodesToOneOfItsTwo) {
  struct Case {
    std::string name;
    int codeSize;
    std::function<std::pair<uint8_t, uint8_t>(int x, int y, std::mt19937& random)> pixel;
  };
  // Random pairs fill the code table many times over; in the last, only the alternatives
  // need 7 bits.
  const Case cases[] = {
      {"random pairs", 8, [](int, int, std::mt19937& r) { return std::pair<uint8_t, uint8_t>(r(), r()); }},
      {"a run with see-through pixels", 2,
       [](int x, int, std::mt19937&) { return std::pair<uint8_t, uint8_t>(x % 2 ? 0 : 3, 3); }},
      {"see-through pixels over random ones", 8,
       [](int x, int y, std::mt19937& r) {
         const auto colour = static_cast<uint8_t>(r());
         return std::pair<uint8_t, uint8_t>((x * y) % 3 == 0 ? 0 : colour, colour);
       }},
      {"larger alternatives", 7,
       [](int, int, std::mt19937& r) { return std::pair<uint8_t, uint8_t>(r() % 4, r() % 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::vector<uint8_t> indices, alternatives;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const auto [index, alternative] = c.pixel(x, y, random);
        indices.push_back(index);
        alternatives.push_back(alternative);
      }
    }
    const std::vector<uint8_t> bytes = EncodeWithAlternatives(320, 240, indices, alternatives);
    const std::vector<uint8_t> decoded = DecodeOnlyImage(bytes);
    ASSERT_EQ(decoded.size(), indices.size());
    int wrong = 0;
    for (size_t i = 0; i < decoded.size() && wrong < 5; ++i) {
      if (decoded[i] != indices[i] && decoded[i] != alternatives[i]) {
        ++wrong;
        ADD_FAILURE() << "pixel " << i << ": " << int{decoded[i]};
      }
    }
    EXPECT_EQ(bytes[13 + 3 * 256 + 10], c.codeSize);
  }
}

}  // namespace
