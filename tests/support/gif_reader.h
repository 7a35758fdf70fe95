// Reads a GIF recording back with giflib, a decoder other than the recorder's: its blocks, and
// what a viewer shows after each frame.
#pragma once

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <numeric>
#include <string>
#include <vector>

#include "adapter/backend.h"
#include "adapter/monitor_fit.h"
#include "support/recording_backend.h"

// A decoded recording: per frame its delay, rectangle, whether it has its own colours, its
// transparent index (-1 for none) and its indices.
struct DecodedFrame {
  int delay;
  Rect rect;
  bool localColours;
  int transparent;
  std::vector<uint8_t> indices;
};

struct Decoded {
  int width = 0, height = 0;
  int globalColours = 0;  // the size of the global colour table
  bool loopsForever = false;
  std::vector<DecodedFrame> frames;
  int TotalDelay() const {
    return std::accumulate(frames.begin(), frames.end(), 0, [](int sum, const DecodedFrame& f) { return sum + f.delay; });
  }
};

inline Decoded Decode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  Decoded decoded;
  if (gif == nullptr) return decoded;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  decoded.globalColours = gif->SColorMap != nullptr ? gif->SColorMap->ColorCount : 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& at = image.ImageDesc;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    decoded.frames.push_back({control.DelayTime, {at.Left, at.Top, at.Width, at.Height}, at.ColorMap != nullptr,
                              control.TransparentColor,
                              std::vector<uint8_t>(image.RasterBits, image.RasterBits + at.Width * at.Height)});
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        decoded.loopsForever = image.ExtensionBlocks[e + 1].Bytes[1] == 0 && image.ExtensionBlocks[e + 1].Bytes[2] == 0;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

// What a viewer shows after each frame of a recording: 320 x 240 colours, each frame
// drawn over the ones before it, its transparent pixels leaving what was there.
inline std::vector<std::vector<Rgb8>> ShownFrames(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  std::vector<std::vector<Rgb8>> shown;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode " << path;
    return shown;
  }
  std::vector<Rgb8> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& at = image.ImageDesc;
    const ColorMapObject* colours = at.ColorMap != nullptr ? at.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK) << "frame " << i;
    for (int y = 0; y < at.Height; ++y) {
      for (int x = 0; x < at.Width; ++x) {
        const int index = image.RasterBits[y * at.Width + x];
        if (index == control.TransparentColor) continue;
        EXPECT_LT(index, colours->ColorCount) << "frame " << i;
        const GifColorType c = colours->Colors[index];
        canvas[(at.Top + y) * gif->SWidth + at.Left + x] = {c.Red, c.Green, c.Blue};
      }
    }
    shown.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return shown;
}

// A shown picture as a recording frame shows it: rows stretched 5 to 6, indices as colours.
inline std::vector<Rgb8> AsRecorded(const ShownPicture& picture) {
  std::vector<Rgb8> colours;
  for (int row = 0; row < kRecordingHeight; ++row)
    for (int x = 0; x < kScreenWidth; ++x) colours.push_back(picture.palette[picture.pixels[SourceRow(row) * kScreenWidth + x]]);
  return colours;
}
