#include "screen/recording/gif_recorder.h"

#include <algorithm>
#include <cstring>

#include "screen/recording/gif_encoder.h"

namespace {

// The codes a frame's pixels are stored with, and the colour of each code.
struct Coding {
  std::array<uint8_t, 256> code{};
  std::array<Rgb8, 256> colours{};
  int count = 0;  // codes in use
};

// With the global table a pixel keeps its index, or takes the first index of the same
// colour; with a table of its own, the colours in use are numbered densely. Fewer and
// smaller codes compress better.
Coding CodingFor(const std::vector<uint8_t>& pixels, const std::array<Rgb8, 256>& palette, bool ownTable) {
  Coding coding;
  if (!ownTable) {
    for (int i = 0; i < 256; ++i) {
      int j = 0;
      while (!(palette[j] == palette[i])) ++j;
      coding.code[i] = static_cast<uint8_t>(j);
    }
    coding.colours = palette;
    coding.count = 256;
    return coding;
  }
  std::array<bool, 256> used{};
  for (uint8_t pixel : pixels) used[pixel] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    int code = 0;
    while (code < coding.count && !(coding.colours[code] == palette[i])) ++code;
    if (code == coding.count) coding.colours[coding.count++] = palette[i];
    coding.code[i] = static_cast<uint8_t>(code);
  }
  return coding;
}

// The size of the smallest colour table (a power of two, at least 2) that holds count colours.
int TableSize(int count) {
  int size = 2;
  while (size < count) size *= 2;
  return size;
}

// The bounding box of the pixels that differ, in picture coordinates; empty if none.
Rect Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int row = 0; row < kScreenHeight; ++row) {
    const uint8_t* x = a.data() + row * kScreenWidth;
    const uint8_t* y = b.data() + row * kScreenWidth;
    if (std::memcmp(x, y, kScreenWidth) == 0) continue;
    int first = 0, last = kScreenWidth - 1;
    while (x[first] == y[first]) ++first;
    while (x[last] == y[last]) --last;
    top = std::min(top, row);
    bottom = row;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return bottom < 0 ? Rect{0, 0, 0, 0} : Rect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

GifRecorder::GifRecorder(OutputFile& file) : file_(file) {}

int GifRecorder::Centiseconds(Ticks t) const {
  return static_cast<int>(((t - start_) * 2 + kTicksPerCentisecond) / (2 * kTicksPerCentisecond));
}

void GifRecorder::Add(Ticks t, const Picture& picture) {
  CopyChangedRows(picture, latest_.pixels.data());
  latest_.palette = picture.palette;
  latestIsInAFrame_ = false;
  latestStamp_ = t;
  if (!pending_) start_ = t;
  if (!pending_ || t - pending_->stamp >= kMinFrameGap) StartFrame(t);
}

void GifRecorder::StartFrame(Ticks stamp) {
  if (pending_) WritePending(stamp);
  pending_ = Frame{stamp, latest_};
  latestIsInAFrame_ = true;
}

bool GifRecorder::Finish(Ticks end) {
  if (!pending_) return false;
  if (!latestIsInAFrame_) StartFrame(std::min(end, std::max(latestStamp_, pending_->stamp + kMinFrameGap)));
  if (Centiseconds(end) - Centiseconds(pending_->stamp) >= 2 || framesWritten_ == 0) WritePending(end);
  pending_.reset();
  bytes_.clear();
  gif::AppendTrailer(bytes_);
  failed_ = failed_ || !file_.Write(bytes_);
  return !failed_ && file_.Commit();
}

void GifRecorder::WritePending(Ticks until) {
  if (failed_) return;
  const Screen& frame = pending_->screen;
  bytes_.clear();
  if (framesWritten_ == 0) {
    globalPalette_ = frame.palette;
    gif::AppendHeader(bytes_, kScreenWidth, kRecordingHeight, globalPalette_);
    gif::AppendLoopForever(bytes_);
  }
  const int delay = std::max(0, Centiseconds(until) - Centiseconds(pending_->stamp));
  const bool paletteChanged = !canvas_ || canvas_->palette != frame.palette;
  Rect region = paletteChanged ? kWholeScreen : Difference(frame.pixels, canvas_->pixels);
  if (region.Empty()) region = {0, 0, 1, 1};  // nothing new: one pixel carries the delay
  const int firstRow = (region.y * 6 + 4) / 5;
  const int lastRow = ((region.y + region.height) * 6 + 4) / 5 - 1;

  // Any palette but the first needs a table of its own on every frame drawn with it.
  const bool ownTable = frame.palette != globalPalette_;
  const Coding coding = CodingFor(frame.pixels, frame.palette, ownTable);
  indices_.resize(static_cast<size_t>(region.width) * static_cast<size_t>(lastRow - firstRow + 1));
  uint8_t* code = indices_.data();
  for (int row = firstRow; row <= lastRow; ++row) {
    const uint8_t* source = frame.pixels.data() + SourceRow(row) * kScreenWidth + region.x;
    for (int x = 0; x < region.width; ++x) *code++ = coding.code[source[x]];
  }
  const std::span<const Rgb8> localColours =
      ownTable ? std::span<const Rgb8>(coding.colours.data(), TableSize(coding.count)) : std::span<const Rgb8>();
  gif::AppendFrameControl(bytes_, delay);
  gif::AppendImage(bytes_, {region.x, firstRow, region.width, lastRow - firstRow + 1}, localColours,
                   static_cast<int>(globalPalette_.size()), indices_);
  failed_ = !file_.Write(bytes_);
  canvas_ = frame;
  ++framesWritten_;
}
