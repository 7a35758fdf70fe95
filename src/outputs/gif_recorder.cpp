#include "outputs/gif_recorder.h"

#include <algorithm>

#include "outputs/gif_encoder.h"

namespace {

// The colours of the used indices numbered densely in the order of their first index: pixels
// of one colour share a code, and fewer and smaller codes compress better.
ColourCoding CodingFor(const std::array<bool, 256>& used, const std::array<Rgb8, 256>& palette) {
  ColourCoding coding;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    int code = 0;
    while (code < coding.count && !(coding.colours[code] == palette[i])) ++code;
    if (code == coding.count) coding.colours[coding.count++] = palette[i];
    coding.code[i] = static_cast<uint8_t>(code);
  }
  return coding;
}

// For each index, the first index of the same colour: two pixels look alike when these match.
std::array<uint8_t, 256> FirstOfColour(const std::array<Rgb8, 256>& palette) {
  std::array<uint8_t, 256> first{};
  for (int i = 0; i < 256; ++i) {
    int j = 0;
    while (!(palette[j] == palette[i])) ++j;
    first[i] = static_cast<uint8_t>(j);
  }
  return first;
}

// The size of the smallest colour table (a power of two, at least 2) that holds count colours.
int TableSize(int count) {
  int size = 2;
  while (size < count) size *= 2;
  return size;
}

// The recording rows that show picture rows y to y + height - 1.
std::pair<int, int> RecordingRows(const Rect& region) {
  return {FirstRecordingRow(region.y), FirstRecordingRow(region.y + region.height) - 1};
}

}  // namespace

GifRecorder::GifRecorder(OutputFile& file, int64_t skip)
    : file_(file), timeline_([this](const TimedFrame& frame) { WriteFrame(frame); }, skip) {}

void GifRecorder::Add(Ticks t, const Picture& picture) { timeline_.Add(t, picture); }

bool GifRecorder::Finish(Ticks end) {
  if (!timeline_.Finish(end)) return false;
  bytes_.clear();
  gif::AppendTrailer(bytes_);
  failed_ = failed_ || !file_.Write(bytes_);
  return !failed_ && file_.Commit();
}

void GifRecorder::WriteFrame(const TimedFrame& timed) {
  if (failed_) return;
  const StoredPicture& frame = timed.picture;
  bytes_.clear();
  if (framesWritten_ == 0) {
    globalPalette_ = frame.palette;
    std::array<bool, 256> all;
    all.fill(true);
    global_ = CodingFor(all, globalPalette_);
    globalTableSize_ = TableSize(global_.count);
    gif::AppendHeader(bytes_, kScreenWidth, kRecordingHeight, std::span(global_.colours.data(), globalTableSize_));
    gif::AppendLoopForever(bytes_);
  }
  const int delay = timed.length;
  // Any palette but the first needs a table of its own on every frame drawn with it.
  const bool ownTable = frame.palette != globalPalette_;
  // The pictures merged into this frame say whether the DAC was written since the frame
  // before; it may have come back to that frame's colours, and then the changes are enough.
  const bool paletteChanged = !canvas_ || (timed.paletteChanged && canvas_->palette != frame.palette);
  if (paletteChanged) {
    const FrameImage image = WholeImage(frame, ownTable);
    gif::AppendFrameControl(bytes_, delay);
    gif::AppendImage(bytes_, image.rect, image.localColours, globalTableSize_, indices_);
  } else {
    AppendChanges(frame, ownTable, delay);
  }
  failed_ = !file_.Write(bytes_);
  canvas_ = frame;
  ++framesWritten_;
}

GifRecorder::FrameImage GifRecorder::WholeImage(const StoredPicture& frame, bool ownTable) {
  std::array<bool, 256> used{};
  for (uint8_t pixel : frame.pixels) used[pixel] = true;
  if (ownTable) local_ = CodingFor(used, frame.palette);
  const ColourCoding& coding = ownTable ? local_ : global_;
  indices_.resize(static_cast<size_t>(kScreenWidth) * kRecordingHeight);
  uint8_t* code = indices_.data();
  for (int row = 0; row < kRecordingHeight; ++row) {
    const uint8_t* source = frame.pixels.data() + SourceRow(row) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) *code++ = coding.code[source[x]];
  }
  return {{0, 0, kScreenWidth, kRecordingHeight},
          ownTable ? std::span<const Rgb8>(local_.colours.data(), TableSize(local_.count)) : std::span<const Rgb8>(), -1};
}

GifRecorder::FrameImage GifRecorder::ChangedImage(const StoredPicture& frame, bool ownTable) {
  const std::vector<uint8_t>& before = canvas_->pixels;
  if (!firstOfColour_ || firstOfColour_->first != frame.palette) firstOfColour_.emplace(frame.palette, FirstOfColour(frame.palette));
  const std::array<uint8_t, 256>& colour = firstOfColour_->second;
  Rect region = ChangedBox(frame.pixels.data(), before.data(), [&colour](uint8_t a, uint8_t b) { return colour[a] == colour[b]; });
  if (region.Empty()) region = {0, 0, 1, 1};  // nothing new: one unchanged pixel carries the delay
  const auto [firstRow, lastRow] = RecordingRows(region);

  // The colours of the pixels that changed; the others are left to show through.
  std::array<bool, 256> used{};
  for (int y = region.y; y < region.y + region.height; ++y) {
    const uint8_t* now = frame.pixels.data() + y * kScreenWidth;
    const uint8_t* was = before.data() + y * kScreenWidth;
    for (int x = region.x; x < region.x + region.width; ++x) used[now[x]] |= colour[now[x]] != colour[was[x]];
  }
  if (ownTable) local_ = CodingFor(used, frame.palette);
  const ColourCoding& coding = ownTable ? local_ : global_;
  // The lowest code no changed pixel takes, so the codes stay as small as they are.
  std::array<bool, 256> taken{};
  for (int i = 0; i < 256; ++i) taken[coding.code[i]] |= used[i];
  const int tableSize = ownTable ? TableSize(local_.count + 1) : globalTableSize_;
  int transparent = 0;
  while (transparent < tableSize && taken[transparent]) ++transparent;
  if (transparent == tableSize) transparent = -1;  // every code in use: unchanged pixels are written too

  const size_t size = static_cast<size_t>(region.width) * static_cast<size_t>(lastRow - firstRow + 1);
  indices_.resize(size);
  unchanged_.resize(size);
  uint8_t* code = indices_.data();
  uint8_t* same = unchanged_.data();
  for (int row = firstRow; row <= lastRow; ++row) {
    const uint8_t* now = frame.pixels.data() + SourceRow(row) * kScreenWidth + region.x;
    const uint8_t* was = before.data() + SourceRow(row) * kScreenWidth + region.x;
    for (int x = 0; x < region.width; ++x) {
      *code++ = coding.code[now[x]];
      *same++ = colour[now[x]] == colour[was[x]];
    }
  }
  return {{region.x, firstRow, region.width, lastRow - firstRow + 1},
          ownTable ? std::span<const Rgb8>(local_.colours.data(), tableSize) : std::span<const Rgb8>(), transparent};
}

void GifRecorder::AppendChanges(const StoredPicture& frame, bool ownTable, int delay) {
  const FrameImage image = ChangedImage(frame, ownTable);
  const size_t start = bytes_.size();
  // Writes the frame with these codes unless what is written already is no larger.
  const auto keepSmallest = [&](int transparent, std::span<const uint8_t> codes, std::span<const uint8_t> alternatives) {
    candidate_.clear();
    gif::AppendFrameControl(candidate_, delay, transparent);
    gif::AppendImage(candidate_, image.rect, image.localColours, globalTableSize_, codes, alternatives);
    if (bytes_.size() > start && candidate_.size() >= bytes_.size() - start) return;
    bytes_.resize(start);
    bytes_.insert(bytes_.end(), candidate_.begin(), candidate_.end());
  };
  const int transparent = image.transparent;
  if (transparent < 0) {
    keepSmallest(-1, indices_, {});
    return;
  }
  const size_t size = indices_.size();
  codes_.resize(size);
  alternatives_.resize(size);
  // Every unchanged pixel transparent; the coder may take its colour where that continues its
  // string. A table of the changed colours alone has no codes for the others' colours.
  for (size_t i = 0; i < size; ++i) codes_[i] = unchanged_[i] ? static_cast<uint8_t>(transparent) : indices_[i];
  keepSmallest(transparent, codes_, ownTable ? std::span<const uint8_t>() : std::span<const uint8_t>(indices_));
  if (ownTable) return;
  // An unchanged pixel that continues a run of its colour, or leads into a changed pixel of
  // its colour, keeps the colour: the run stays whole. The coder may take the other choice.
  const auto width = static_cast<size_t>(image.rect.width);
  for (size_t rowEnd = width; rowEnd <= size; rowEnd += width) {
    int previous = -1;
    for (size_t i = rowEnd - width; i < rowEnd; ++i) {
      const bool intoChange = i + 1 < rowEnd && !unchanged_[i + 1] && indices_[i + 1] == indices_[i];
      const bool seeThrough = unchanged_[i] && previous != indices_[i] && !intoChange;
      codes_[i] = seeThrough ? static_cast<uint8_t>(transparent) : indices_[i];
      alternatives_[i] = unchanged_[i] && !seeThrough ? static_cast<uint8_t>(transparent) : indices_[i];
      previous = codes_[i];
    }
  }
  keepSmallest(transparent, codes_, alternatives_);
  // Every pixel as its colour: the smallest where few stayed the same.
  keepSmallest(-1, indices_, {});
}
