// The picture drawn by OpenGL 2.1 of our own: palette indices and the palette as textures, looked
// up and filtered by a fragment shader, so that a new palette costs 1 KB and a step of trails
// only its changed rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/window_drawing/scaler.h"

// How many taps lie in one row of a taps texture (a power of two, so that the shader's
// division by it is exact).
constexpr int kTapsPerRow = 1024;

// The taps of one axis as RGBA texels, kTapsPerRow a row (the last row padded with zeros):
// red and green the first source pixel's low and high byte, blue the weight of the next one.
std::vector<uint8_t> TapTexels(const std::vector<Tap>& taps);

struct GlFunctions;

// Owns the shader and textures of the context current on the thread that makes it; every call
// and the destructor must come on that thread with that context current.
class GlPicture {
 public:
  // What the filter's shader needs, made with the functions getProcAddress finds; null when
  // the context cannot compile or link the shader or make the textures.
  static std::unique_ptr<GlPicture> Make(void* (*getProcAddress)(const char*), Filter filter);
  ~GlPicture();

  // Uploads the rows [first, end) of pixels (kScreenPixels palette indices).
  void UploadRows(const uint8_t* pixels, int first, int end);
  // Uploads the 256 palette entries.
  void UploadPalette(const std::array<Rgb8, 256>& palette);
  // Draws the picture into the current drawable of width x height pixels: the 4:3 fit,
  // filtered as the CPU scaler does, and black around it.
  void Draw(int width, int height);

 private:
  GlPicture(std::unique_ptr<const GlFunctions> gl, Filter filter);
  bool Build();
  void UploadTaps(unsigned unit, const std::vector<Tap>& taps);

  std::unique_ptr<const GlFunctions> gl_;
  Filter filter_;
  unsigned program_ = 0;
  // The palette indices, the palette, and the taps of the columns and of the rows.
  std::array<unsigned, 4> textures_{};
  int uniformCorner_ = -1, uniformTapRows_ = -1;
  int tapsWidth_ = 0, tapsHeight_ = 0;  // the picture size the taps were made for
};
