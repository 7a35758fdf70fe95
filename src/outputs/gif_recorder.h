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
#include "outputs/frame_timeline.h"
#include "outputs/output_file.h"
#include "outputs/recorder.h"

// The codes a frame's pixels are stored with, and the colour of each code.
struct ColourCoding {
  std::array<uint8_t, 256> code{};
  std::array<Rgb8, 256> colours{};
  int count = 0;  // codes in use
};

// Writes 320 x 240 frames that loop forever, on the frame timeline's times. A frame whose palette
// changed is stored whole with a local colour table; any other stores the rectangle that changed,
// its unchanged pixels as the transparent code or as their colours, whichever codes smaller.
// Colours are numbered densely, so codes stay small.
class GifRecorder final : public Recorder {
 public:
  // Leaves out the first `skip` frames.
  explicit GifRecorder(OutputFile& file, int64_t skip = 0);
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  void Add(Ticks t, const Picture& picture) override;
  bool Finish(Ticks end) override;

 private:
  // The place, the local colours (none: the global table) and the transparent code (-1: none)
  // of the frame image whose codes are in indices_.
  struct FrameImage {
    Rect rect;
    std::span<const Rgb8> localColours;
    int transparent;
  };

  // Writes a frame whose length is known.
  void WriteFrame(const TimedFrame& frame);
  // The codes of the whole frame.
  FrameImage WholeImage(const StoredPicture& frame, bool ownTable);
  // The codes of the rectangle where frame differs from canvas_, with the pixels that look
  // the same marked in unchanged_, and the code free for them to be transparent.
  FrameImage ChangedImage(const StoredPicture& frame, bool ownTable);
  // Appends the frame that stores the changes to canvas_: of the ways to write the unchanged
  // pixels (all transparent, transparent but where they keep a run of their colour whole, all
  // as their colours), the one that codes smallest.
  void AppendChanges(const StoredPicture& frame, bool ownTable, int delay);

  OutputFile& file_;
  bool failed_ = false;
  FrameTimeline timeline_;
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
