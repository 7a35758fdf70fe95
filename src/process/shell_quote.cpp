/*
 * Turns user text into a shell word for messages. QuotedIfNeeded passes plain text through and
 * hands the rest to Quoted, which picks ANSI-C quotes when NeedsEscapes finds a byte to escape and
 * single quotes otherwise. The scans all step over multi-byte characters with
 * PrintableSequenceLength, so they agree on which bytes may stand as they are.
 */
#include "process/shell_quote.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The length of the UTF-8 sequence that starts at text[at] and names a character that is no
// C1 control, or 0 when the bytes there are no such sequence.
size_t PrintableSequenceLength(const std::string& text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 would pass U+10FFFF, so
  // they give 0, as a stray continuation byte does.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the following bytes without checking the end of text.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3f);
  }
  // Indexed by length; a smaller code is an overlong form. The bytes e0 80 80 give code 0, below
  // the 0x800 that three bytes need.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = code >= smallest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
  // The bytes c2 9b decode to 0x9b, a C1 control, and so give 0.
  return valid && !(code >= 0x80 && code <= 0x9f) ? length : 0;
}

bool IsAsciiControl(uint8_t byte) { return byte < 0x20 || byte == 0x7f; }

// Whether some byte of text must be written as an escape: a control or no printable UTF-8.
bool NeedsEscapes(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte < 0x80) {
      if (IsAsciiControl(byte)) return true;
      ++at;
    } else if (const size_t length = PrintableSequenceLength(text, at); length != 0) {
      at += length;
    } else {
      return true;
    }
  }
  return false;
}

std::string AnsiCQuoted(const std::string& text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x80) {
      if (const size_t length = PrintableSequenceLength(text, at); length != 0) {
        quoted.append(text, at, length);
        at += length;
        continue;
      }
    }
    // A byte that starts no printable sequence is escaped alone and the scan resumes right after
    // it: c2 9b becomes \xc2\x9b.
    ++at;
    const char* named = nullptr;
    switch (byte) {
      case '\a': named = "\\a"; break;
      case '\b': named = "\\b"; break;
      case '\t': named = "\\t"; break;
      case '\n': named = "\\n"; break;
      case '\v': named = "\\v"; break;
      case '\f': named = "\\f"; break;
      case '\r': named = "\\r"; break;
      case 0x1b: named = "\\e"; break;
      case '\\': named = "\\\\"; break;
      case '\'': named = "\\'"; break;
      default: break;
    }
    if (named != nullptr) {
      quoted += named;
    } else if (IsAsciiControl(byte) || byte >= 0x80) {
      // Bash reads at most two hex digits after \x, so writing both keeps a digit that follows in
      // the text separate.
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      quoted += static_cast<char>(byte);
    }
  }
  return quoted + "'";
}

}  // namespace

std::string Quoted(const std::string& text) {
  if (NeedsEscapes(text)) return AnsiCQuoted(text);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and reopens
  // it.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string QuotedIfNeeded(const std::string& text) {
  constexpr char kPlain[] = "_@%+=:,./-";
  // Empty text is not plain, so it shows as '' instead of vanishing from the message.
  bool plain = !text.empty();
  for (size_t at = 0; plain && at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x80) {
      const size_t length = PrintableSequenceLength(text, at);
      plain = length != 0;
      at += length;
    } else {
      // Setting bit 0x20 folds upper case onto lower. strchr would also find the zero that ends
      // kPlain, so a NUL byte is ruled out first.
      plain = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') ||
              (byte != 0 && std::strchr(kPlain, byte) != nullptr);
      ++at;
    }
  }
  return plain ? text : Quoted(text);
}
