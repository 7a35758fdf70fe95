// Screenshots through zlib alone, where there is no libpng (the Windows build): the bytes libpng
// writes for this picture, chunk for chunk (IHDR, a full PLTE, IDAT of at most 8 KiB each as
// its buffer cuts them, IEND), rows unfiltered and deflated at level 9 with a 32 KiB window.
#include "outputs/png_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <zlib.h>

namespace {

constexpr size_t kIdatChunkBytes = 8192;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, std::string_view type, const uint8_t* data, size_t length) {
  AppendBigEndian(out, static_cast<uint32_t>(length));
  const size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data, data + length);
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  AppendBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::array<uint8_t, 13> header{};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(kScreenWidth) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(kScreenHeight) >> (24 - 8 * i));
  }
  header[8] = 8;  // bit depth
  header[9] = 3;  // indexed colour; compression, filter and interlace methods 0
  AppendChunk(out, "IHDR", header.data(), header.size());
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = picture.palette[i].red;
    palette[3 * i + 1] = picture.palette[i].green;
    palette[3 * i + 2] = picture.palette[i].blue;
  }
  AppendChunk(out, "PLTE", palette.data(), palette.size());

  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(kScreenWidth + 1) * kScreenHeight);
  for (int row = 0; row < kScreenHeight; ++row) {
    rows.push_back(0);  // filter type None
    rows.insert(rows.end(), picture.pixels + row * kScreenWidth, picture.pixels + (row + 1) * kScreenWidth);
  }
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::vector<uint8_t> deflated(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = rows.data();
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = deflated.data();
  stream.avail_out = static_cast<uInt>(deflated.size());
  const int result = deflate(&stream, Z_FINISH);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("PNG encoding failed");
  for (size_t at = 0; at < deflated.size(); at += kIdatChunkBytes) {
    AppendChunk(out, "IDAT", deflated.data() + at, std::min(kIdatChunkBytes, deflated.size() - at));
  }
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}
