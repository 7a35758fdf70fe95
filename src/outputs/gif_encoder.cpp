#include "outputs/gif_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <iterator>

namespace gif {
namespace {

constexpr int kMaxCodeBits = 12;
// The last code the table may hold: a string that would take it sends a clear code instead.
constexpr int kLastCode = (1 << kMaxCodeBits) - 1;

void AppendWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendColours(std::vector<uint8_t>& out, std::span<const Rgb8> colours) {
  for (const Rgb8& colour : colours) out.insert(out.end(), {colour.red, colour.green, colour.blue});
}

// log2 of a colour table's size, the value its size field stores plus one.
int TableBits(size_t size) {
  assert(std::has_single_bit(size) && size >= 2 && size <= 256);
  return std::countr_zero(size);
}

// Packs codes of growing width least significant bit first into bytes at the end of out,
// which has room for them, then splits those bytes into sub-blocks in place.
class CodeWriter {
 public:
  CodeWriter(std::vector<uint8_t>& out, size_t maxCodes)
      : out_(out), start_(out.size()) {
    out_.resize(start_ + (maxCodes * kMaxCodeBits + 7) / 8 + 4);
    next_ = out_.data() + start_;
  }

  void Put(int code, int bits) {
    pending_ |= static_cast<uint64_t>(code) << pendingBits_;
    pendingBits_ += bits;
    if (pendingBits_ >= 32) {
      for (int i = 0; i < 4; ++i) *next_++ = static_cast<uint8_t>(pending_ >> (8 * i));
      pending_ >>= 32;
      pendingBits_ -= 32;
    }
  }

  // Writes the last partial bytes, puts a length byte before every 255 bytes and ends
  // with the block terminator.
  void Finish() {
    for (; pendingBits_ > 0; pendingBits_ -= 8, pending_ >>= 8) *next_++ = static_cast<uint8_t>(pending_);
    const size_t length = static_cast<size_t>(next_ - (out_.data() + start_));
    const size_t blocks = (length + 254) / 255;
    out_.resize(start_ + length + blocks + 1);
    uint8_t* data = out_.data() + start_;
    data[length + blocks] = 0;
    // From the last block back, so that each moves up past bytes already moved.
    for (size_t block = blocks; block-- > 0;) {
      const size_t from = block * 255;
      const size_t size = std::min<size_t>(255, length - from);
      std::memmove(data + from + block + 1, data + from, size);
      data[from + block] = static_cast<uint8_t>(size);
    }
  }

 private:
  std::vector<uint8_t>& out_;
  size_t start_;
  uint8_t* next_;
  uint64_t pending_ = 0;
  int pendingBits_ = 0;
};

// The strings of the code table, each a known code extended by one index, found by open
// addressing. A slot holds the string's key (prefix code << 8 | index) above its code;
// at most 4096 strings in 8192 slots keep the probes short and the table in L1 cache.
class StringTable {
 public:
  StringTable() { Clear(); }
  void Clear() { slots_.fill(kEmpty); }

  // The code of key, or -1; slot is where it is or would go.
  int Find(uint32_t key, uint32_t& slot) const {
    slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    while (slots_[slot] != kEmpty) {
      if ((slots_[slot] >> kMaxCodeBits) == key) return static_cast<int>(slots_[slot] & kLastCode);
      slot = (slot + 1) & (kSlots - 1);
    }
    return -1;
  }
  void Insert(uint32_t slot, uint32_t key, int code) { slots_[slot] = key << kMaxCodeBits | static_cast<uint32_t>(code); }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static constexpr uint32_t kEmpty = ~0u;  // no key reaches it: prefixes stay below 4095
  std::array<uint32_t, kSlots> slots_;
};

}  // namespace

void AppendHeader(std::vector<uint8_t>& out, int width, int height, std::span<const Rgb8> colours) {
  const uint8_t signature[] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), std::begin(signature), std::end(signature));
  AppendWord(out, width);
  AppendWord(out, height);
  // A global table, 8 bits of colour resolution, unsorted; background 0, no aspect ratio.
  out.insert(out.end(), {static_cast<uint8_t>(0xF0 | (TableBits(colours.size()) - 1)), 0, 0});
  AppendColours(out, colours);
}

void AppendLoopForever(std::vector<uint8_t>& out) {
  const uint8_t block[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  out.insert(out.end(), std::begin(block), std::end(block));
}

void AppendFrameControl(std::vector<uint8_t>& out, int delay, int transparent) {
  // Disposal 1: the frame stays in place under the next one.
  const bool hasTransparent = transparent >= 0;
  out.insert(out.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(1 << 2 | (hasTransparent ? 1 : 0))});
  AppendWord(out, delay);
  out.insert(out.end(), {static_cast<uint8_t>(hasTransparent ? transparent : 0), 0});
}

void AppendImage(std::vector<uint8_t>& out, Rect rect, std::span<const Rgb8> localColours, int globalTableSize,
                 std::span<const uint8_t> indices, std::span<const uint8_t> alternatives) {
  assert(indices.size() == static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
  out.push_back(0x2C);
  AppendWord(out, rect.x);
  AppendWord(out, rect.y);
  AppendWord(out, rect.width);
  AppendWord(out, rect.height);
  const bool local = !localColours.empty();
  const int bits = TableBits(local ? localColours.size() : static_cast<size_t>(globalTableSize));
  out.push_back(local ? static_cast<uint8_t>(0x80 | (bits - 1)) : 0);  // not interlaced, unsorted
  AppendColours(out, localColours);
  uint8_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
  if (!alternatives.empty()) largest = std::max(largest, *std::max_element(alternatives.begin(), alternatives.end()));
  assert(largest < (1 << bits));
  AppendImageData(out, std::max(2, static_cast<int>(std::bit_width(largest))), indices, alternatives);
}

void AppendTrailer(std::vector<uint8_t>& out) { out.push_back(0x3B); }

void AppendImageData(std::vector<uint8_t>& out, int minCodeSize, std::span<const uint8_t> indices,
                     std::span<const uint8_t> alternatives) {
  assert(minCodeSize >= 2 && minCodeSize <= 8 && !indices.empty());
  assert(alternatives.empty() || alternatives.size() == indices.size());
  out.push_back(static_cast<uint8_t>(minCodeSize));
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  // A code per index at most, a clear code per 3838 codes and the first clear and end codes.
  CodeWriter writer(out, indices.size() + indices.size() / 3838 + 3);
  StringTable table;
  int bits = minCodeSize + 1;
  int nextCode = endCode + 1;
  // A code goes out at the current width; the width grows once the next code to be
  // assigned no longer fits it, the moment a decoder, one code behind, needs it.
  auto put = [&](int code) {
    writer.Put(code, bits);
    if (nextCode >= (1 << bits) && bits < kMaxCodeBits) ++bits;
  };
  put(clearCode);
  int current = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint32_t index = indices[i];
    assert(static_cast<int>(index) < clearCode);
    const uint32_t key = static_cast<uint32_t>(current) << 8 | index;
    uint32_t slot;
    const int code = table.Find(key, slot);
    if (code >= 0) {
      current = code;
      continue;
    }
    if (!alternatives.empty() && alternatives[i] != index) {
      assert(static_cast<int>(alternatives[i]) < clearCode);
      uint32_t alternativeSlot;
      const int alternative = table.Find(static_cast<uint32_t>(current) << 8 | alternatives[i], alternativeSlot);
      if (alternative >= 0) {
        current = alternative;
        continue;
      }
    }
    put(current);
    current = static_cast<int>(index);
    if (nextCode >= kLastCode) {
      put(clearCode);
      table.Clear();
      bits = minCodeSize + 1;
      nextCode = endCode + 1;
    } else {
      table.Insert(slot, key, nextCode++);
    }
  }
  put(current);
  put(endCode);
  writer.Finish();
}

}  // namespace gif
