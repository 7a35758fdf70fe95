#include "displays/window_drawing/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

Rect NewWindowArea(int scale, Rect usable, Frame frame) {
  const int roomWidth = std::max(1, usable.width - frame.left - frame.right);
  const int roomHeight = std::max(1, usable.height - frame.top - frame.bottom);
  Rect area{0, 0, scale * 320, scale * 240};
  if (area.width > roomWidth || area.height > roomHeight) area = FitFourByThree(roomWidth, roomHeight);
  area.x = usable.x + frame.left + (roomWidth - area.width) / 2;
  area.y = usable.y + frame.top + (roomHeight - area.height) / 2;
  return area;
}

int SharpFactor(int sourceSize, int destSize) { return std::max(1, destSize / sourceSize); }

std::vector<Tap> AxisTaps(Filter filter, int sourceSize, int destSize) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(destSize, 0)));
  if (filter == Filter::Nearest) {
    for (int d = 0; d < destSize; ++d) {
      const int s = static_cast<int>(int64_t{d} * sourceSize / destSize);
      taps[d] = {s, s, 0};
    }
    return taps;
  }
  // The sharp filter's first step makes each source pixel `factor` pixels wide; the linear
  // step then samples that at the centres of the destination pixels, in 1/256 pixel units.
  const int factor = filter == Filter::Sharp ? SharpFactor(sourceSize, destSize) : 1;
  const int64_t wide = int64_t{sourceSize} * factor;
  for (int d = 0; d < destSize; ++d) {
    const int64_t position = std::max<int64_t>(0, ((2 * d + 1) * wide * 256 - 256 * int64_t{destSize}) / (2 * destSize));
    const int64_t left = std::min(position / 256, wide - 1), right = std::min(left + 1, wide - 1);
    const int first = static_cast<int>(left / factor), second = static_cast<int>(right / factor);
    const int weight = first == second ? 0 : static_cast<int>(position % 256);
    taps[d] = {first, weight == 0 ? first : second, weight};
  }
  return taps;
}

Span DestinationSpan(const std::vector<Tap>& taps, int sourceFirst, int sourceEnd) {
  const auto reads = [&](int s) { return s >= sourceFirst && s < sourceEnd; };
  int first = -1, end = 0;
  for (int d = 0; d < static_cast<int>(taps.size()); ++d) {
    if (reads(taps[d].first) || (taps[d].weight != 0 && reads(taps[d].second))) {
      if (first < 0) first = d;
      end = d + 1;
    }
  }
  return first < 0 ? Span{0, 0} : Span{first, end};
}

ScalePlan MakeScalePlan(Filter filter, Rect rect) {
  return {rect, AxisTaps(filter, kScreenWidth, rect.width), AxisTaps(filter, kScreenHeight, rect.height)};
}

Rect DestinationOf(const ScalePlan& plan, Rect changed) {
  if (changed.Empty()) return {0, 0, 0, 0};
  const Span columns = DestinationSpan(plan.columns, changed.x, changed.x + changed.width);
  const Span rows = DestinationSpan(plan.rows, changed.y, changed.y + changed.height);
  return {plan.rect.x + columns.first, plan.rect.y + rows.first, columns.end - columns.first, rows.end - rows.first};
}

namespace {

// weight/256 of b and the rest of a, channel by channel (any layout of four 8-bit channels).
uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  const uint32_t w = static_cast<uint32_t>(weight), v = 256 - w;
  const uint32_t low = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
  const uint32_t high = ((((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w)) & 0xFF00FF00;
  return low | high;
}

// Where the machine has wider vector units than its baseline, the loops over whole rows get
// a version for them too, chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)  // Windows has no ifunc
#define MULTIVERSIONED 1
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ROW_LOOP
#endif

// out[x] = colours[indices[x]] for n pixels.
ROW_LOOP void LookUpRow(uint32_t* __restrict out, const uint8_t* __restrict indices, const uint32_t* colours,
                        size_t n) {
  for (size_t x = 0; x < n; ++x) out[x] = colours[indices[x]];
}

// out = weight/256 of b and the rest of a, for n pixels: Blend byte by byte, in 16-bit lanes
// (the sum is at most 255 x 256), which vectorises without 32-bit multiplies.
ROW_LOOP void BlendRows(uint32_t* __restrict out, const uint32_t* __restrict a, const uint32_t* __restrict b,
                        size_t n, int weight) {
  auto* o = reinterpret_cast<uint8_t*>(out);
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  const auto w = static_cast<uint16_t>(weight), v = static_cast<uint16_t>(256 - weight);
  for (size_t i = 0; i < 4 * n; ++i) o[i] = static_cast<uint8_t>((x[i] * v + y[i] * w) >> 8);
}

// Copies n pixels of a row in hand into a destination row. The window's pixels are written
// for the display to read, never read back here, so on x86-64 the stores bypass the cache:
// no cache line is fetched only to be overwritten. EndRows must follow the last row.
#ifdef MULTIVERSIONED
// With AVX, 32-byte stores: half as many, and a store that bypasses the cache costs about
// as much whatever its width, so rows are put in about half the time.
__attribute__((target("avx2"))) void PutRow(uint32_t* __restrict out, const uint32_t* __restrict row, size_t n) {
  size_t x = 0;
  for (; x < n && reinterpret_cast<uintptr_t>(out + x) % 32 != 0; ++x) out[x] = row[x];
  for (; x + 8 <= n; x += 8) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)));
  }
  for (; x < n; ++x) out[x] = row[x];
}
__attribute__((target("default")))
#endif
void PutRow(uint32_t* __restrict out, const uint32_t* __restrict row, size_t n) {
#if defined(__x86_64__) || defined(_M_X64)
  size_t x = 0;
  for (; x < n && reinterpret_cast<uintptr_t>(out + x) % 16 != 0; ++x) out[x] = row[x];
  for (; x + 4 <= n; x += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  }
  for (; x < n; ++x) out[x] = row[x];
#else
  std::memcpy(out, row, sizeof(uint32_t) * n);
#endif
}

// Orders the rows put before it ahead of any later store (the display is told to read them next).
void EndRows() {
#if defined(__x86_64__) || defined(_M_X64)
  _mm_sfence();
#endif
}

// Builds the columns [x, end) of a destination row from line, its source row's colours.
void BuildColumnsByTaps(uint32_t* out, const uint32_t* line, const std::vector<Tap>& columns, size_t x, size_t end) {
  for (; x < end; ++x) {
    const Tap& tap = columns[x];
    out[x] = tap.weight == 0 ? line[tap.first] : Blend(line[tap.first], line[tap.second], tap.weight);
  }
}

// Builds a destination row into out from line, its source row's 320 colours: with AVX2 from
// blocks, or where those are empty, from blendBlocks making blended and selectBlocks picking
// from line and blended; else tap by tap from the columns. out and blended hold whole blocks:
// past the last column or blend they may be written.
#ifdef MULTIVERSIONED
__attribute__((target("avx2"))) __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// As Blend, byte by byte in 16-bit lanes (a and b widened from bytes, w and rest = 256 - w):
// weight 0 keeps a exactly.
__attribute__((target("avx2"))) __m256i Mix(__m256i a, __m256i b, __m256i w, __m256i rest) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, rest), _mm256_mullo_epi16(b, w)), 8);
}

// Eight pixels of first blended with those of second, as Blend does each: the bytes widened
// as {0, 1, 4, 5} (low) and {2, 3, 6, 7} (high) take weights low and high, and rests 256 less.
__attribute__((target("avx2"))) __m256i MixPixels(__m256i first, __m256i second, __m256i low, __m256i lowRests,
                                                  __m256i high, __m256i highRests) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowBytes = Mix(_mm256_unpacklo_epi8(first, zero), _mm256_unpacklo_epi8(second, zero), low, lowRests);
  const __m256i highBytes = Mix(_mm256_unpackhi_epi8(first, zero), _mm256_unpackhi_epi8(second, zero), high, highRests);
  return _mm256_packus_epi16(lowBytes, highBytes);
}

// As MixPixels, each pixel by its weight in weights.
__attribute__((target("avx2"))) __m256i MixPixels(__m256i first, __m256i second, const WidenedWeights& weights) {
  return MixPixels(first, second, Load(weights.low), Load(weights.lowRests), Load(weights.high),
                   Load(weights.highRests));
}

__attribute__((target("avx2"))) void BuildRow(uint32_t* __restrict out, const uint32_t* __restrict line,
                                              uint32_t* __restrict blended, const std::vector<ColumnBlock>& blocks,
                                              const std::vector<BlendBlock>& blendBlocks,
                                              const std::vector<SelectBlock>& selectBlocks,
                                              const std::vector<Tap>& columns) {
  for (size_t b = 0; b < blocks.size(); ++b) {
    const ColumnBlock& block = blocks[b];
    uint32_t* const blockOut = out + 8 * b;
    if (!block.permutes) {
      BuildColumnsByTaps(out, line, columns, 8 * b, std::min(columns.size(), 8 * b + 8));
      continue;
    }
    const __m256i first = _mm256_permutevar8x32_epi32(Load(line + block.firstBase), Load(block.firstLanes));
    if (!block.blends) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(blockOut), first);
      continue;
    }
    const __m256i second = _mm256_permutevar8x32_epi32(Load(line + block.secondBase), Load(block.secondLanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blockOut), MixPixels(first, second, block.weights));
  }
  // The blends once each, at the row's own width; then each column is a copy of one entry.
  // Both loops unrolled: their counting is a good part of a block's few instructions.
  uint32_t* blendsOut = blended;
#pragma GCC unroll 2
  for (const BlendBlock& block : blendBlocks) {
    const __m256i lanes = Load(block.lanes);
    const __m256i first = _mm256_permutevar8x32_epi32(Load(line + block.base), lanes);
    const __m256i second = _mm256_permutevar8x32_epi32(Load(line + block.base + 1), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blendsOut), MixPixels(first, second, block.weights));
    blendsOut += 8;
  }
#pragma GCC unroll 4
  for (const SelectBlock& block : selectBlocks) {
    const __m256i lanes = Load(block.lanes);
    const __m256i plain = _mm256_permutevar8x32_epi32(Load(line + block.lineBase), lanes);
    const __m256i mixed = _mm256_permutevar8x32_epi32(Load(blended + block.blendBase), _mm256_srli_epi32(lanes, 4));
    const __m256 chosen =
        _mm256_blendv_ps(_mm256_castsi256_ps(plain), _mm256_castsi256_ps(mixed), _mm256_castsi256_ps(lanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_castps_si256(chosen));
    out += 8;
  }
}
__attribute__((target("default")))
#endif
void BuildRow(uint32_t* __restrict out, const uint32_t* __restrict line, uint32_t*, const std::vector<ColumnBlock>&,
              const std::vector<BlendBlock>&, const std::vector<SelectBlock>&, const std::vector<Tap>& columns) {
  BuildColumnsByTaps(out, line, columns, 0, columns.size());
}

// Puts the blend of two rows in hand into a destination row, as BlendRows into mixed then
// PutRow from it would; mixed (n pixels) may be left holding anything.
#ifdef MULTIVERSIONED
// With AVX, blended straight into the destination with stores that bypass the cache.
__attribute__((target("avx2"))) void PutBlend(uint32_t* __restrict out, const uint32_t* __restrict a,
                                              const uint32_t* __restrict b, size_t n, int weight, uint32_t*) {
  size_t x = 0;
  for (; x < n && reinterpret_cast<uintptr_t>(out + x) % 32 != 0; ++x) out[x] = Blend(a[x], b[x], weight);
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  const __m256i rest = _mm256_set1_epi16(static_cast<int16_t>(256 - weight));
  for (; x + 8 <= n; x += 8) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), MixPixels(Load(a + x), Load(b + x), w, rest, w, rest));
  }
  for (; x < n; ++x) out[x] = Blend(a[x], b[x], weight);
}
__attribute__((target("default")))
#endif
void PutBlend(uint32_t* __restrict out, const uint32_t* __restrict a, const uint32_t* __restrict b, size_t n,
              int weight, uint32_t* mixed) {
  BlendRows(mixed, a, b, n, weight);
  PutRow(out, mixed, n);
}

// Fills the rows of dest (pitch in pixels) from the rows taps select: a row whose tap reads
// one source row copies it, a blending one mixes two; line(row, out) writes a source row's
// width destination pixels into out. Each source row is made at most once in a run, and each
// blend once: a row with the tap of the row above copies that. upper and lower hold the two
// source rows in hand, mixed a blend that the next row shows too (sized here, kept by the
// caller; any other blend goes straight to its row). With repeats, a row with the tap of the
// row above is not written: repeats gets each such run of rows, counted from top, as
// [the row written, the end of the run).
template <typename MakeLine>
void FillRows(const std::vector<Tap>& rowTaps, int top, int height, size_t width, uint32_t* dest, int pitch,
              std::vector<uint32_t>& upper, std::vector<uint32_t>& lower, std::vector<uint32_t>& mixed,
              std::vector<Span>* repeats, MakeLine line) {
  if (repeats != nullptr) repeats->clear();
  // Whole blocks of 8 pixels, for a line that builds them.
  const size_t capacity = (width + 7) / 8 * 8;
  upper.resize(capacity);
  lower.resize(capacity);
  mixed.resize(capacity);
  int upperRow = -1, lowerRow = -1;
  Tap mixedTap{-1, -1, 0};
  for (int y = top; y < top + height; ++y) {
    const Tap& tap = rowTaps[y];
    if (repeats != nullptr && y > top && tap == rowTaps[y - 1]) {
      if (repeats->empty() || repeats->back().end != y) repeats->push_back({y - 1, y});
      repeats->back().end = y + 1;
      continue;
    }
    if (upperRow != tap.first) {
      if (lowerRow == tap.first) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        line(tap.first, upper.data());
        upperRow = tap.first;
      }
    }
    uint32_t* row = dest + static_cast<std::ptrdiff_t>(y) * pitch;
    if (tap.weight == 0) {
      PutRow(row, upper.data(), width);
      continue;
    }
    if (lowerRow != tap.second) {
      line(tap.second, lower.data());
      lowerRow = tap.second;
    }
    // A blend that the next row shows again is kept in mixed; else it goes straight to its row.
    if (mixedTap == tap) {
      PutRow(row, mixed.data(), width);
    } else if (repeats == nullptr && y + 1 < top + height && rowTaps[y + 1] == tap) {
      BlendRows(mixed.data(), upper.data(), lower.data(), width, tap.weight);
      mixedTap = tap;
      PutRow(row, mixed.data(), width);
    } else {
      PutBlend(row, upper.data(), lower.data(), width, tap.weight, mixed.data());
      mixedTap = {-1, -1, 0};
    }
  }
  EndRows();
}

// The weights of taps [x, end) as the blocks widen them; past end, weight 0.
WidenedWeights WidenWeights(const std::vector<Tap>& taps, size_t x, size_t end) {
  WidenedWeights weights{};
  // Widening takes the bytes of taps 0, 1 (low) and 2, 3 (high) of each half of the block.
  for (int word = 0; word < 16; ++word) {
    const size_t low = x + word / 4 % 2 + word / 8 * 4, high = low + 2;
    const int lowWeight = low < end ? taps[low].weight : 0;
    const int highWeight = high < end ? taps[high].weight : 0;
    weights.low[word] = static_cast<uint16_t>(lowWeight);
    weights.lowRests[word] = static_cast<uint16_t>(256 - lowWeight);
    weights.high[word] = static_cast<uint16_t>(highWeight);
    weights.highRests[word] = static_cast<uint16_t>(256 - highWeight);
  }
  return weights;
}

// The plan's columns 8 at a time, each block built on its own.
std::vector<ColumnBlock> ColumnBlocks(const std::vector<Tap>& columns) {
  std::vector<ColumnBlock> blocks((columns.size() + 7) / 8, ColumnBlock{});
  for (size_t b = 0; b < blocks.size(); ++b) {
    ColumnBlock& block = blocks[b];
    const size_t x = 8 * b, end = std::min(columns.size(), x + 8);
    // Each base as low as the block's taps, but 8 colours from it still inside the row.
    int firstBase = kScreenWidth, secondBase = kScreenWidth, firstLast = 0, secondLast = 0;
    for (size_t c = x; c < end; ++c) {
      const Tap& tap = columns[c];
      firstBase = std::min(firstBase, tap.first);
      secondBase = std::min(secondBase, tap.second);
      firstLast = std::max(firstLast, tap.first);
      secondLast = std::max(secondLast, tap.second);
      block.blends = block.blends || tap.weight != 0;
    }
    block.firstBase = std::min(firstBase, kScreenWidth - 8);
    block.secondBase = std::min(secondBase, kScreenWidth - 8);
    block.permutes = firstLast - block.firstBase < 8 && secondLast - block.secondBase < 8;
    for (size_t c = x; c < end; ++c) {
      const Tap& tap = columns[c];
      block.firstLanes[c - x] = tap.first - block.firstBase;
      block.secondLanes[c - x] = tap.second - block.secondBase;
    }
    block.weights = WidenWeights(columns, x, end);
  }
  return blocks;
}

// The blends (in column order, so their first colours never fall) 8 at a time into blocks;
// false where one does not blend neighbouring colours or 8 neighbouring ones read more than
// 9 neighbouring colours.
bool MakeBlendBlocks(const std::vector<Tap>& blends, std::vector<BlendBlock>& blocks) {
  blocks.assign((blends.size() + 7) / 8, BlendBlock{});
  for (size_t b = 0; b < blocks.size(); ++b) {
    BlendBlock& block = blocks[b];
    const size_t x = 8 * b, end = std::min(blends.size(), x + 8);
    // The base low enough for 8 colours from the one after it to lie inside the row.
    block.base = std::min(blends[x].first, kScreenWidth - 9);
    for (size_t i = x; i < end; ++i) {
      const int lane = blends[i].first - block.base;
      if (blends[i].second != blends[i].first + 1 || lane < 0 || lane >= 8) return false;
      block.lanes[i - x] = lane;
    }
    block.weights = WidenWeights(blends, x, end);
  }
  return true;
}

// The columns 8 at a time into blocks, each column a copy of its colour or, where blendOf
// gives its entry (else -1), of a blend; false where a block's entries of either lie too
// far apart. blendCapacity: the blends held, in whole blocks.
bool MakeSelectBlocks(const std::vector<Tap>& columns, const std::vector<int>& blendOf, int blendCapacity,
                      std::vector<SelectBlock>& blocks) {
  blocks.assign((columns.size() + 7) / 8, SelectBlock{});
  for (size_t b = 0; b < blocks.size(); ++b) {
    SelectBlock& block = blocks[b];
    const size_t x = 8 * b, end = std::min(columns.size(), x + 8);
    int lineBase = kScreenWidth, blendBase = blendCapacity, lineLast = 0, blendLast = 0;
    for (size_t c = x; c < end; ++c) {
      if (blendOf[c] < 0) {
        lineBase = std::min(lineBase, columns[c].first);
        lineLast = std::max(lineLast, columns[c].first);
      } else {
        blendBase = std::min(blendBase, blendOf[c]);
        blendLast = std::max(blendLast, blendOf[c]);
      }
    }
    block.lineBase = std::min(lineBase, kScreenWidth - 8);
    block.blendBase = std::min(blendBase, blendCapacity - 8);
    if (lineLast - block.lineBase >= 8 || blendLast - block.blendBase >= 8) return false;
    for (size_t c = x; c < end; ++c) {
      block.lanes[c - x] =
          blendOf[c] < 0 ? columns[c].first - block.lineBase
                         : static_cast<int32_t>(static_cast<uint32_t>(blendOf[c] - block.blendBase) << 4 | 0x80000000u);
    }
  }
  return true;
}

}  // namespace

void ScalePicture(const Picture& picture, const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest,
                  int pitch, Rect clip) {
  if (clip.Empty()) return;
  const int left = clip.x - plan.rect.x, top = clip.y - plan.rect.y;
  const auto width = static_cast<size_t>(clip.width);
  // Each column copies its first tap; the few that blend two are put right afterwards.
  std::vector<int> firstTaps(width);
  std::vector<int> blendedColumns;
  for (size_t x = 0; x < width; ++x) {
    firstTaps[x] = plan.columns[left + x].first;
    if (plan.columns[left + x].weight != 0) blendedColumns.push_back(static_cast<int>(x));
  }
  uint32_t line[kScreenWidth];  // one source row in colours
  const auto scaleRow = [&](int sourceRow, uint32_t* out) {
    const uint8_t* source = picture.pixels + sourceRow * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) line[x] = colours[source[x]];
    for (size_t x = 0; x < width; ++x) out[x] = line[firstTaps[x]];
    for (int x : blendedColumns) {
      const Tap& tap = plan.columns[left + x];
      out[x] = Blend(line[tap.first], line[tap.second], tap.weight);
    }
  };
  std::vector<uint32_t> upper, lower, mixed;
  FillRows(plan.rows, top, clip.height, width, dest + static_cast<std::ptrdiff_t>(plan.rect.y) * pitch + clip.x,
           pitch, upper, lower, mixed, nullptr, scaleRow);
}

void RecolourMap::Build(const uint8_t* pixels, const ScalePlan& plan) {
  width_ = plan.columns.size();
  pixels_.assign(pixels, pixels + kScreenPixels);
  // The distinct blending taps: a column with the tap of the column before it shares its blend.
  std::vector<Tap> blends;
  std::vector<int> blendOf(width_, -1);
  for (size_t c = 0; c < width_; ++c) {
    const Tap& tap = plan.columns[c];
    if (tap.weight == 0) continue;
    if (blends.empty() || blends.back() != tap) blends.push_back(tap);
    blendOf[c] = static_cast<int>(blends.size()) - 1;
  }
  // Making the blends first pays where they are few (sharp at twice the picture's width and
  // more): with AVX2 a block of them costs about what a block of blending columns does (22
  // instructions), a select about half of that (13); even at half the columns that is ahead.
  const int blendCapacity = static_cast<int>((blends.size() + 7) / 8 * 8);
  if (!blends.empty() && 2 * blends.size() <= width_ && MakeBlendBlocks(blends, blendBlocks_) &&
      MakeSelectBlocks(plan.columns, blendOf, blendCapacity, selectBlocks_)) {
    blocks_.clear();
    blendedLine_.resize(static_cast<size_t>(blendCapacity));
    return;
  }
  blendBlocks_.clear();
  selectBlocks_.clear();
  blocks_ = ColumnBlocks(plan.columns);
}

void RecolourMap::Draw(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch) {
  DrawRows(colours, plan, dest, pitch, nullptr);
}

void RecolourMap::DrawDistinctRows(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch,
                                   std::vector<Span>& repeats) {
  DrawRows(colours, plan, dest, pitch, &repeats);
  for (Span& run : repeats) run = {run.first + plan.rect.y, run.end + plan.rect.y};
}

void RecolourMap::DrawRows(const uint32_t (&colours)[256], const ScalePlan& plan, uint32_t* dest, int pitch,
                           std::vector<Span>* repeats) {
  if (repeats != nullptr) repeats->clear();
  if (plan.rect.Empty() || width_ != plan.columns.size()) return;
  uint32_t line[kScreenWidth];  // one source row in colours
  const auto recolourRow = [&](int sourceRow, uint32_t* out) {
    LookUpRow(line, pixels_.data() + static_cast<std::ptrdiff_t>(sourceRow) * kScreenWidth, colours, kScreenWidth);
    BuildRow(out, line, blendedLine_.data(), blocks_, blendBlocks_, selectBlocks_, plan.columns);
  };
  uint32_t* const corner = dest + static_cast<std::ptrdiff_t>(plan.rect.y) * pitch + plan.rect.x;
  FillRows(plan.rows, 0, plan.rect.height, width_, corner, pitch, upperRow_, lowerRow_, mixedRow_, repeats,
           recolourRow);
}
