/*
 * Encodes a picture as a PNG in memory. EncodePng gives libpng a vector as its output target, and
 * AppendBytes grows that vector as the library emits bytes. The header settings and palette come
 * first, then the rows as palette indices, then the end chunk. Failures leave as exceptions, after
 * the libpng structs have been destroyed.
 */
#include "outputs/png_writer.h"

#include <png.h>
#include <stdexcept>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // Also reached with png still null, which the destroy call accepts.
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  // No error handlers were given at creation, so libpng reports an error by jumping back here;
  // this has to be set before the calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
  }
  png_set_PLTE(png, info, palette, 256);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int row = 0; row < kScreenHeight; ++row) {
    png_write_row(png, const_cast<png_bytep>(picture.pixels + row * kScreenWidth));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}
