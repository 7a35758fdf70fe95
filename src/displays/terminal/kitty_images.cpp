/*
 * Turns each frame's changes into kitty graphics commands appended to an output string. Encode
 * leaves the choice to EncodeImage, which places the whole picture after a Reset, sends it again
 * as a PNG when the palette changed, or else sends the changed rectangle. Png or CompressedRgb
 * makes the payload, and AppendKittyCommand puts it in base64 and frames it in chunks. Two flags
 * last from frame to frame: whole_ asks for a fresh placement, and pngPixelsCurrent_ tells whether
 * the stored PNG's pixels still hold.
 */
#include "displays/terminal/kitty_images.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>

#include <vector>

#include "outputs/png_writer.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kChunk = 4096;  // base64 characters a chunk, the protocol's most

void AppendBase64(std::string_view bytes, std::string& out) {
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts, bytes from 0x80 up would be sign-extended where char is signed and spoil
    // the bits above them.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two bytes left over are filled up with zero bits and '=': the single byte 'M' (77)
  // gives the indexes 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += two ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// Where the PLTE chunk's 768 bytes start in a PNG, or 0.
size_t PaletteAt(const std::string& png) {
  // Chunks follow the 8-byte signature, each with 4 bytes of length, 4 of type, the data and 4 of
  // CRC: a 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                            static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
    // A palette of fewer than 256 entries counts as none, so that Png encodes anew instead of
    // writing past the chunk.
    if (png.compare(at + 4, 4, "PLTE") == 0) return length == 768 ? at + 8 : 0;
    at += 12 + length;
  }
  return 0;
}

}  // namespace

void KittyImages::FreeCompressor::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

const std::string& KittyImages::CompressedRgb(const Picture& picture, Rect area) {
  rgb_.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 3);
  uint8_t* rgb = rgb_.data();
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const Rgb8 c = picture.palette[picture.pixels[y * kScreenWidth + x]];
      *rgb++ = c.red, *rgb++ = c.green, *rgb++ = c.blue;
    }
  }
  if (!compressor_) compressor_.reset(libdeflate_alloc_compressor(1));
  if (!compressor_) throw std::bad_alloc();
  // Sized for the worst case first, so the compressed data fits, then cut to the length really
  // written.
  packed_.resize(libdeflate_zlib_compress_bound(compressor_.get(), rgb_.size()));
  packed_.resize(libdeflate_zlib_compress(compressor_.get(), rgb_.data(), rgb_.size(), packed_.data(), packed_.size()));
  return packed_;
}

const std::string& KittyImages::Png(const Picture& picture) {
  // The picture's pixels compressed once; a palette change only rewrites PLTE and its CRC.
  const size_t palette = pngPixelsCurrent_ ? PaletteAt(png_) : 0;
  if (palette == 0) {
    const std::vector<uint8_t> png = EncodePng(picture);
    png_.assign(png.begin(), png.end());
    pngPixelsCurrent_ = true;
    return png_;
  }
  for (int n = 0; n < 256; ++n) {
    png_[palette + 3 * n] = static_cast<char>(picture.palette[n].red);
    png_[palette + 3 * n + 1] = static_cast<char>(picture.palette[n].green);
    png_[palette + 3 * n + 2] = static_cast<char>(picture.palette[n].blue);
  }
  // A chunk's CRC covers its type and data but not its length, so it starts 4 bytes before the
  // palette; it is stored high byte first.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png_.data() + palette - 4), 4 + 768);
  for (int i = 0; i < 4; ++i) png_[palette + 768 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png_;
}

std::string KittyDeleteImage() { return "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2\x1b\\"; }

void AppendKittyCommand(std::string_view control, std::string_view payload, std::string& out) {
  std::string encoded;
  AppendBase64(payload, encoded);
  size_t at = 0;
  bool first = true;
  // Runs at least once, so a command with an empty payload still goes out, with m=0.
  do {
    // kChunk is a multiple of 4, so a cut never splits a base64 group: 5000 bytes make 6668
    // characters, sent as 4096 and 2572.
    const size_t size = std::min(kChunk, encoded.size() - at);
    const bool more = at + size < encoded.size();
    out += "\x1b_G";
    if (first) {
      out += control;
      out += ',';
    }
    out += more ? "m=1,q=2;" : "m=0,q=2;";
    out.append(encoded, at, size);
    out += "\x1b\\";
    at += size;
    first = false;
  } while (at < encoded.size());
}

void KittyImages::Reset(const PixelPlacement& placement) {
  placement_ = placement;
  whole_ = true;
}

void KittyImages::Encode(const Picture& picture, std::string& out) {
  const size_t start = out.size();
  EncodeImage(picture, out);
  // kitty 0.26 repaints an edited image only with the screen's text, and with the cursor
  // hidden that is still: a black space in the top left cell (under the picture or in its bars).
  if (out.size() != start) out += "\x1b[H\x1b[0;48;2;0;0;0m \x1b[0m";
}

void KittyImages::EncodeImage(const Picture& picture, std::string& out) {
  const std::string id = std::to_string(kKittyImageId);
  // Comes before the branches because a frame that sends only a rectangle also leaves png_ behind;
  // a later palette change must then encode the pixels again.
  if (!picture.changedPixels.Empty()) pngPixelsCurrent_ = false;
  if (whole_) {
    whole_ = false;
    // The screen black around the picture, the cursor at the picture's corner, and the image
    // scaled to its cells, the cursor left where it is.
    const Rect& cells = placement_.cells;
    out.append(kClearToBlack).append("\x1b[" + std::to_string(cells.y + 1) + ';' + std::to_string(cells.x + 1) + 'H');
    AppendKittyCommand("a=T,f=100,i=" + id + ",C=1,c=" + std::to_string(cells.width) + ",r=" + std::to_string(cells.height),
                       Png(picture), out);
    return;
  }
  // A new palette can recolour pixels outside changedPixels, so the rectangle would not do; the
  // PNG carries any changed pixels too.
  if (picture.paletteChanged) {
    AppendKittyCommand("a=f,r=1,f=100,i=" + id, Png(picture), out);
    return;
  }
  const Rect& changed = picture.changedPixels;
  if (changed.Empty()) return;
  AppendKittyCommand("a=f,r=1,f=24,o=z,i=" + id + ",x=" + std::to_string(changed.x) + ",y=" + std::to_string(changed.y) +
                         ",s=" + std::to_string(changed.width) + ",v=" + std::to_string(changed.height),
                     CompressedRgb(picture, changed), out);
}
