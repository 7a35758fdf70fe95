/*
 * Turns the frame buffer's indices and the DAC colours into one base64 string, by joining them in
 * a single byte array and encoding that three bytes at a time.
 */
#include "displays/page/picture_text.h"

#include <vector>

std::string Base64(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const size_t left = size - i;
    // Bytes past the end count as zero: a single byte 255 gives the group 0xFF0000, digits 63 and
    // 48, and so "/w==".
    const uint32_t group = uint32_t{bytes[i]} << 16 | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

std::string PictureText(const Vga& vga) {
  std::vector<uint8_t> bytes(vga.FrameBuffer.data(), vga.FrameBuffer.data() + kScreenPixels);
  for (const DacEntry& entry : vga.Dac()) bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
  return Base64(bytes.data(), bytes.size());
}
