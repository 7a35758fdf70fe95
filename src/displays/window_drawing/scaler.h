// Placing and scaling the 320 x 200 picture in a window of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/backend.h"
#include "adapter/monitor_fit.h"
#include "displays/display_settings.h"

// The frame a window manager draws around a window (title bar, borders), in screen points.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The picture area of a new window, in screen points: scale x (320 x 240) centred in the
// usable area when it fits there with its frame, else the largest 4:3 size that does,
// centred in what the frame leaves of the usable area.
Rect NewWindowArea(int scale, Rect usable, Frame frame);

// The whole multiple of sourceSize that the sharp filter scales to first: the largest that
// fits in destSize, at least 1.
int SharpFactor(int sourceSize, int destSize);

// One destination pixel along one axis: it blends source pixels first and second, with
// weight/256 of second (0: first alone).
struct Tap {
  int first, second, weight;
  bool operator==(const Tap&) const = default;
};

// The taps of every destination pixel when sourceSize pixels are shown as destSize:
// nearest picks one source pixel; sharp repeats each source pixel SharpFactor times, then
// one linear step reaches destSize; linear interpolates between source pixel centres.
std::vector<Tap> AxisTaps(Filter filter, int sourceSize, int destSize);

// The destination pixels [first, end) that read any of the source pixels [sourceFirst, sourceEnd).
struct Span {
  int first, end;
  bool operator==(const Span&) const = default;
};
Span DestinationSpan(const std::vector<Tap>& taps, int sourceFirst, int sourceEnd);

// How the picture lands in the window: where, and the taps of both axes.
struct ScalePlan {
  Rect rect;  // the destination rectangle in the drawable
  std::vector<Tap> columns, rows;
};
ScalePlan MakeScalePlan(Filter filter, Rect rect);

// The part of plan.rect (in drawable pixels) that shows any of the source pixels in
// changed; empty when changed is.
Rect DestinationOf(const ScalePlan& plan, Rect changed);

// Each of eight taps' weight w and 256 - w, once for each byte of its pixel, in the order
// the bytes of taps {0, 1, 4, 5} (low) and {2, 3, 6, 7} (high) take when widened to 16 bits.
struct WidenedWeights {
  uint16_t low[16], high[16], lowRests[16], highRests[16];
};

// Eight neighbouring destination columns, for building a scaled row from a source row's
// colours: where their taps read at most 8 neighbouring source pixels from each base
// (permutes), two permutes and one blend build them; else they are built tap by tap.
struct ColumnBlock {
  int firstBase, secondBase;
  int32_t firstLanes[8], secondLanes[8];  // the taps less their base; columns past the row read the base
  WidenedWeights weights;
  bool blends, permutes;
};

// Eight of a source row's blends, each of two neighbouring colours: lane i blends colours
// base + lanes[i] and the one after it (lanes past the blends read the base, weight 0).
struct BlendBlock {
  int base;
  int32_t lanes[8];
  WidenedWeights weights;
};

// Eight neighbouring destination columns, each a copy of one of a source row's colours or
// of one of its blends, the entries within 8 neighbouring ones of each from its base.
struct SelectBlock {
  int lineBase, blendBase;
  // Each column's entry less its base: of the colours in bits 0-2, of the blends in bits 4-6;
  // the sign bit set where the column shows a blend. Columns past the row read lineBase.
  int32_t lanes[8];
};

// The picture's indices and its columns laid out for building whole rows, so that a change
// of palette alone recolours without scaling again: each source row's 320 colours are looked
// up once, then its destination row is built from them.
class RecolourMap {
 public:
  // Takes the indices from pixels (kScreenPixels) as laid out by plan.
  void Build(const uint8_t* pixels, const ScalePlan& plan);
  // Draws the whole of the plan's rectangle into dest (pitch in pixels) as ScalePicture
  // would, each index shown as colours[index]; plan is the one the map was built with.
  // Allocates only when the rectangle is wider than any it drew before.
  void Draw(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch);
  // As Draw, but of each run of destination rows that show the same row only the first is
  // written: repeats gets those runs, each as the drawable rows [first, end) that must all
  // show row first, for a display that repeats rows itself.
  void DrawDistinctRows(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch,
                        std::vector<Span>& repeats);

 private:
  size_t width_ = 0;
  std::vector<uint8_t> pixels_;           // the picture's indices, kScreenPixels
  // Where at most half the columns blend and the blocks fit, the distinct blending taps are
  // made once a row (blendBlocks_) and each column is a copy of a colour or a blend
  // (selectBlocks_); else those are empty and blocks_ builds the columns.
  std::vector<ColumnBlock> blocks_;        // the plan's columns, 8 at a time
  std::vector<BlendBlock> blendBlocks_;    // the distinct blending taps in column order, 8 at a time
  std::vector<SelectBlock> selectBlocks_;  // the plan's columns, 8 at a time
  // What Draw works in, kept from one picture to the next.
  std::vector<uint32_t> upperRow_, lowerRow_;  // the two rows in hand, recoloured
  std::vector<uint32_t> mixedRow_;             // their last blend
  std::vector<uint32_t> blendedLine_;          // the blends of the source row in hand, whole blocks

  void DrawRows(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch,
                std::vector<Span>* repeats);
};

// Draws the part clip of plan.rect (clip lies inside it) into dest (32-bit pixels with
// 8-bit channels, pitch in pixels), each palette index shown as colours[index].
void ScalePicture(const Picture& picture, const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest,
                  int pitch, Rect clip);
