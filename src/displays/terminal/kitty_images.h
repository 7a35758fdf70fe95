// Pictures as images of the kitty graphics protocol: the picture once as an indexed PNG, which
// the terminal scales to the picture's cells, then each change as an edit of that image: the
// whole picture again after a palette change (an indexed PNG is small), else the changed
// rectangle's pixels, zlib-compressed RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/backend.h"
#include "displays/terminal/pixel_layout.h"

struct libdeflate_compressor;

// The image's id: ours in this terminal window.
constexpr int kKittyImageId = 4013;

// The command that deletes the image and its data (sent on every way out and at Ctrl-Z).
std::string KittyDeleteImage();

// Appends one command with its payload in base64, split into chunks of at most 4096 characters
// (m=1 on all but the last), each chunk a sequence of its own.
void AppendKittyCommand(std::string_view control, std::string_view payload, std::string& out);

class KittyImages {
 public:
  // Forgets what the terminal shows: the next frame clears the screen and places the picture anew.
  void Reset(const PixelPlacement& placement);
  // Appends the bytes that bring the image up to this picture; nothing when nothing changed.
  void Encode(const Picture& picture, std::string& out);

 private:
  void EncodeImage(const Picture& picture, std::string& out);
  // The picture as an indexed PNG.
  const std::string& Png(const Picture& picture);
  // The rectangle's pixels as RGB in zlib's format, compressed at libdeflate's level 1 (half
  // zlib's time for a trails frame's change, and smaller) by a compressor kept from frame to
  // frame: setting one up costs more than compressing the change.
  const std::string& CompressedRgb(const Picture& picture, Rect area);

  struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor_;
  std::vector<uint8_t> rgb_;  // the last rectangle's RGB
  std::string packed_;        // and compressed

  PixelPlacement placement_;
  bool whole_ = true;
  std::string png_;                // the last PNG made
  bool pngPixelsCurrent_ = false;  // png_ holds the pixels of the picture shown
};
