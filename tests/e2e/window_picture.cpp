// What the window drawn from memory shows of a --screenshot: the picture scaled by the CPU's
// WindowPainter into a window of the given size, black bars and all, as a binary PPM.
// usage: window_picture SCREENSHOT.png WIDTHxHEIGHT sharp|nearest|linear OUT.ppm
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "displays/window_drawing/window_painter.h"

namespace {

// Filled by ReadScreenshot: pixels holds one palette index a byte, row after row, so (x, y) is at
// y * kScreenWidth + x.
struct Screenshot {
  std::vector<uint8_t> pixels;
  std::array<Rgb8, 256> palette{};
};

// The palette indices and palette of a 320 x 200 8-bit indexed PNG; false if it is not one.
bool ReadScreenshot(const char* path, Screenshot* shot) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero value, so a damaged file ends in
  // this branch; the file itself is closed by its unique_ptr.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  // The identity transform leaves samples as stored, which for an 8-bit palette image means one
  // index a byte.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
                       png_get_image_width(png, info) == kScreenWidth &&
                       png_get_image_height(png, info) == kScreenHeight &&
                       png_get_PLTE(png, info, &colours, &count) != 0;
  if (indexed) {
    // A PNG palette may have fewer than 256 entries; the rest keep their initial value.
    for (int i = 0; i < count && i < 256; ++i) shot->palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    png_bytepp rows = png_get_rows(png, info);
    shot->pixels.resize(kScreenPixels);
    for (int y = 0; y < kScreenHeight; ++y) std::memcpy(&shot->pixels[y * kScreenWidth], rows[y], kScreenWidth);
  }
  // Frees the rows and the palette that colours points to, so both must be copied out before this.
  png_destroy_read_struct(&png, &info, nullptr);
  return indexed;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  const std::string filterName = argc == 5 ? argv[3] : "";
  const Filter filter =
      filterName == "nearest" ? Filter::Nearest : filterName == "linear" ? Filter::Linear : Filter::Sharp;
  Screenshot shot;
  // The argc test comes first because argv[2] exists only if it passes; the PNG is opened last,
  // once the other arguments are valid.
  if (argc != 5 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
      (filterName != "sharp" && filterName != "nearest" && filterName != "linear") || !ReadScreenshot(argv[1], &shot)) {
    std::fprintf(stderr, "usage: window_picture SCREENSHOT.png WIDTHxHEIGHT sharp|nearest|linear OUT.ppm\n");
    return 2;
  }
  WindowPainter painter(filter);
  painter.Take(Picture{shot.pixels.data(), shot.palette, kWholeScreen, true});
  // Widening width first makes the product a size_t, where two large ints could overflow.
  std::vector<uint32_t> window(static_cast<size_t>(width) * height);
  // Red at bit 16, green at 8, blue at 0, as the loop below unpacks them: 0x123456 becomes the
  // bytes 0x12, 0x34, 0x56.
  const PixelFormat format{16, 8, 0, 0};
  painter.Paint({window.data(), width, height, width}, format);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(argv[4], "wb"), std::fclose);
  if (out == nullptr) return 1;
  std::fprintf(out.get(), "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> rgb;
  rgb.reserve(window.size() * 3);
  for (uint32_t pixel : window) {
    rgb.push_back(static_cast<uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<uint8_t>(pixel));
  }
  return std::fwrite(rgb.data(), 1, rgb.size(), out.get()) == rgb.size() ? 0 : 1;
}
