// Recordings: an animated GIF of what a viewer saw, at the pace of the program's clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "adapter/backend.h"
#include "adapter/clock.h"
#include "adapter/monitor_fit.h"
#include "outputs/output_file.h"

constexpr Ticks kMinFrameGap = 20 * kTicksPerMs;
constexpr Ticks kTicksPerCentisecond = kTicksPerSecond / 100;

// The codes a frame's pixels are stored with, and the colour of each code.
struct ColourCoding {
  std::array<uint8_t, 256> code{};
  std::array<Rgb8, 256> colours{};
  int count = 0;  // codes in use
};

// Writes 320 x 240 frames that loop forever. A frame is the picture as changed at its
// stamp; a change less than 20 ms after the previous frame waits for the next one. Delays
// are the differences of the stamps rounded half up to centiseconds from the first, so the
// total stays exact; a last frame shorter than 2 cs is dropped. A frame whose palette
// changed is stored whole with a local colour table; any other stores the rectangle that changed,
// its unchanged pixels as the transparent code or as their colours, whichever codes smaller.
// Colours are numbered densely, so codes stay small.
class GifRecorder {
 public:
  explicit GifRecorder(OutputFile& file);
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // A picture shown at time t.
  void Add(Ticks t, const Picture& picture);
  // Ends the recording at time end and completes the file; false when writing failed.
  bool Finish(Ticks end);

 private:
  // A picture as the recorder keeps it: a copy of its pixels and its palette.
  struct StoredPicture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels);
    std::array<Rgb8, 256> palette{};
  };
  struct Frame {
    Ticks stamp;
    StoredPicture picture;
    bool paletteChanged;  // since the frame before
  };

  // Makes the latest picture the next frame at stamp, writing the one before it.
  void StartFrame(Ticks stamp);
  // The place, the local colours (none: the global table) and the transparent code (-1: none)
  // of the frame image whose codes are in indices_.
  struct FrameImage {
    Rect rect;
    std::span<const Rgb8> localColours;
    int transparent;
  };

  // Writes the pending frame shown until `until`.
  void WritePending(Ticks until);
  // The codes of the whole frame.
  FrameImage WholeImage(const StoredPicture& frame, bool ownTable);
  // The codes of the rectangle where frame differs from canvas_, with the pixels that look
  // the same marked in unchanged_, and the code free for them to be transparent.
  FrameImage ChangedImage(const StoredPicture& frame, bool ownTable);
  // Appends the frame that stores the changes to canvas_: of the ways to write the unchanged
  // pixels (all transparent, transparent but where they keep a run of their colour whole, all
  // as their colours), the one that codes smallest.
  void AppendChanges(const StoredPicture& frame, bool ownTable, int delay);
  int Centiseconds(Ticks t) const;

  OutputFile& file_;
  bool failed_ = false;
  Ticks start_ = 0;
  StoredPicture latest_;                 // the picture most recently shown
  bool latestIsInAFrame_ = true;  // false while a change waits for the next frame
  bool latestPaletteChanged_ = false;  // the palette changed since the last frame began
  Ticks latestStamp_ = 0;
  std::optional<Frame> pending_;  // the frame whose delay is not known yet
  std::optional<StoredPicture> canvas_;  // what a viewer shows after the frames written so far
  std::array<Rgb8, 256> globalPalette_{};
  ColourCoding global_;  // the global table: every colour of the first palette
  int globalTableSize_ = 0;
  ColourCoding local_;   // the table of the frame being written, when it has its own
  // A palette and, for each index, the first index of the same colour in it.
  std::optional<std::pair<std::array<Rgb8, 256>, std::array<uint8_t, 256>>> firstOfColour_;
  int framesWritten_ = 0;
  std::vector<uint8_t> indices_;       // the pixels of the frame being written, as their colours' codes
  std::vector<uint8_t> unchanged_;     // for each, 1 where a viewer already sees its colour
  std::vector<uint8_t> codes_;         // the codes of one way to write the frame
  std::vector<uint8_t> alternatives_;  // for each, the other code that shows the same
  std::vector<uint8_t> bytes_;         // the blocks being written
  std::vector<uint8_t> candidate_;     // the blocks of one way to write a frame, to compare
};

// A display that passes everything to another one and records each picture it shows, at
// the time it was due.
class RecordingTee final : public ForwardingBackend {
 public:
  RecordingTee(Backend& next, GifRecorder& recorder) : ForwardingBackend(next), recorder_(recorder) {}
  void Present(const Picture& picture) override {
    recorder_.Add(picture.stamp, picture);
    ForwardingBackend::Present(picture);
  }
  bool Showing() const override { return true; }  // the recording sees every picture

 private:
  GifRecorder& recorder_;
};
