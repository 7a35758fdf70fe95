// Cuts an application icon from a program's screenshot:
// make_icon SCREENSHOT.png SIZE LEFT TOP ROWS ICON.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  std::exit(1);
}

// The 320 x 200 picture of a PNG file as 8-bit RGB.
std::vector<uint8_t> ReadPicture(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) Fail(std::string(path) + ": " + image.message);
  if (image.width != 320 || image.height != 200) Fail(std::string(path) + ": not a 320 x 200 picture");
  // The begin call fills in the file's own format, so RGB is set after it and before
  // PNG_IMAGE_SIZE, which depends on it: 320 * 200 * 3 = 192000 bytes here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) Fail(std::string(path) + ": " + image.message);
  return rgb;
}

void WriteIcon(const char* path, const std::vector<uint8_t>& rgb, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) Fail(std::string(path) + ": " + image.message);
}

int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Empty text needs its own test, because strtol then leaves end at the terminator as a full
  // parse does. Overflow yields LONG_MAX or LONG_MIN, which the range refuses. The cap also bounds
  // the icon to 4096 * 4096 * 3 bytes.
  if (*text == '\0' || *end != '\0' || value < 0 || value > 4096) Fail(std::string("not a number: ") + text);
  return int(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) Fail("usage: make_icon SCREENSHOT.png SIZE LEFT TOP ROWS ICON.png");
  const int size = Number(argv[2]);
  const IconCrop crop{Number(argv[3]), Number(argv[4]), Number(argv[5])};
  // Number lets 0 through because LEFT and TOP may be 0; CropFits refuses 0 rows.
  if (size == 0) Fail("the size must be at least 1");
  if (!CropFits(crop)) Fail("the crop must be a multiple of 5 rows inside the 320 x 200 picture");
  // The temporary picture lives until this whole statement ends, so its data pointer stays valid
  // inside SquareIcon.
  WriteIcon(argv[6], SquareIcon(ReadPicture(argv[1]).data(), crop, size), size);
}
