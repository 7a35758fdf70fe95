// Palette mode's bytes for trails' first frames, and what a terminal shows after them.
// usage: terminal_frames SEED FRAMES COLUMNS ROWS BYTES_FILE PPM_FILE
// BYTES_FILE gets the encoder's output for each frame in turn (no mode switches around them);
// PPM_FILE the colours the last frame's cells must show, a pixel a half-cell (COLUMNS x 2 ROWS).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapter/monitor_fit.h"
#include "displays/terminal/cell_encoder.h"
#include "support/adapter.h"
#include "trails/trails.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: terminal_frames SEED FRAMES COLUMNS ROWS BYTES_FILE PPM_FILE\n");
    return 2;
  }
  const auto seed = static_cast<uint32_t>(std::atoi(argv[1]));
  const int frames = std::atoi(argv[2]);
  const CellGrid grid{std::atoi(argv[3]), std::atoi(argv[4])};
  const auto shown = PicturesOfRun({.steps = 2500u * static_cast<uint32_t>(frames) / 70, .passesPerSecond = 2500},
                                   [seed](Vga& vga) { RunTrails(vga, seed); });
  TerminalShadow shadow;
  shadow.Reset(grid);
  std::string out;
  for (const ShownPicture& frame : shown) {
    Picture picture = frame.AsPicture();
    EncodeFrame(picture, {ColourMode::Indexed, true}, shadow, out);
  }
  FILE* bytes = std::fopen(argv[5], "wb");
  if (bytes == nullptr || std::fwrite(out.data(), 1, out.size(), bytes) != out.size() || std::fclose(bytes) != 0) {
    return 1;
  }
  const ShownPicture& last = shown.back();
  const Rect area = FitFourByThreeCells(grid.columns, grid.rows);
  FILE* ppm = std::fopen(argv[6], "wb");
  if (ppm == nullptr) return 1;
  std::fprintf(ppm, "P6\n%d %d\n255\n", grid.columns, 2 * grid.rows);
  for (int y = 0; y < 2 * grid.rows; ++y) {
    for (int column = 0; column < grid.columns; ++column) {
      Rgb8 colour{0, 0, 0};
      const int half = y - 2 * area.y;
      if (half >= 0 && half < 2 * area.height && column >= area.x && column < area.x + area.width) {
        const int x = (2 * (column - area.x) + 1) * kScreenWidth / (2 * area.width);
        colour = last.palette[last.pixels[(2 * half + 1) * kScreenHeight / (4 * area.height) * kScreenWidth + x]];
      }
      std::fputc(colour.red, ppm);
      std::fputc(colour.green, ppm);
      std::fputc(colour.blue, ppm);
    }
  }
  return std::fclose(ppm) == 0 ? 0 : 1;
}
