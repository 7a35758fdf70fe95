// The page's painting of plasma's pictures in WebAssembly (built by bench/browser_painter.sh,
// run under Node.js): milliseconds a palette step for each filter at a canvas size.
// usage: node browser_painter.js [WIDTH HEIGHT]
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "displays/window_drawing/window_painter.h"

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 784, height = argc > 2 ? std::atoi(argv[2]) : 588;
  std::vector<uint8_t> pixels(kScreenPixels);  // a sine field like plasma's
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      pixels[y * kScreenWidth + x] =
          static_cast<uint8_t>((std::sin(x / 17.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) + 3) * 42.5);
    }
  }
  std::vector<uint32_t> canvas(static_cast<size_t>(width) * static_cast<size_t>(height));
  const char* names[] = {"sharp", "nearest", "linear"};
  for (Filter filter : {Filter::Sharp, Filter::Nearest, Filter::Linear}) {
    WindowPainter painter(filter);
    Picture picture{pixels.data(), {}, kWholeScreen, true};
    constexpr int kWarmUp = 100, kSteps = 300;  // past the engine's first, unoptimised compilation
    double start = 0;
    for (int step = 0; step < kWarmUp + kSteps; ++step) {
      if (step == kWarmUp) start = emscripten_get_now();
      for (int i = 0; i < 256; ++i) {
        picture.palette[i] = {static_cast<uint8_t>(((i + step) & 63) * 4), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(255 - i)};
      }
      painter.Take(picture);
      picture.changedPixels = {0, 0, 0, 0};  // a new palette alone, as plasma's steps
      painter.Paint({canvas.data(), width, height, width}, {0, 8, 16, 0xFF000000u});
    }
    std::printf("  %s, %d x %d: %.3f ms a palette step\n", names[static_cast<int>(filter)], width, height,
                (emscripten_get_now() - start) / kSteps);
  }
}
