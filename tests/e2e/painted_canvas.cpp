// The canvas the native window's painter makes of a picture, to hold the page's canvas against.
// usage: painted_canvas sharp|nearest|linear WIDTH HEIGHT < PICTURE > RGBA
// PICTURE is the page's picture hook decoded: 64 000 palette indices, then 256 DAC entries of
// three 6-bit intensities; RGBA the WIDTH x HEIGHT canvas, 4 bytes a pixel, top row first.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "adapter/vga.h"
#include "displays/window_drawing/window_painter.h"

int main(int argc, char** argv) {
  const std::string_view name = argc == 4 ? argv[1] : "";
  const Filter filter = name == "nearest" ? Filter::Nearest : name == "linear" ? Filter::Linear : Filter::Sharp;
  const int width = argc == 4 ? std::atoi(argv[2]) : 0, height = argc == 4 ? std::atoi(argv[3]) : 0;
  std::vector<uint8_t> bytes(kScreenPixels + 3 * 256);
  if ((name != "sharp" && name != "nearest" && name != "linear") || width <= 0 || height <= 0 ||
      std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) {
    std::fprintf(stderr, "usage: painted_canvas sharp|nearest|linear WIDTH HEIGHT < PICTURE > RGBA\n");
    return 2;
  }
  Picture picture{bytes.data(), {}, kWholeScreen, true};
  const uint8_t* dac = bytes.data() + kScreenPixels;
  for (int i = 0; i < 256; ++i) picture.palette[i] = {To8Bit(dac[3 * i]), To8Bit(dac[3 * i + 1]), To8Bit(dac[3 * i + 2])};
  WindowPainter painter(filter);
  painter.Take(picture);
  std::vector<uint32_t> canvas(static_cast<size_t>(width) * static_cast<size_t>(height));
  painter.Paint({canvas.data(), width, height, width}, {0, 8, 16, 0xFF000000u});
  return std::fwrite(canvas.data(), 4, canvas.size(), stdout) == canvas.size() ? 0 : 1;
}
