/*
 * Builds the sequences that ask a terminal for its palette, image support and pixel size, and
 * picks the answers out of its input. Feed gathers bytes in pending_, and TakeOne removes one
 * reply or stray byte at a time from the front until it needs more; the DA1 reply sets complete_
 * and ends the reading. PaletteRestore then writes the collected colours back, while PaletteProbe
 * picks colours unlike them, sends them, and judges from the answers whether the terminal took
 * them.
 */
#include "displays/terminal/palette_query.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// Longer than any palette reply ("4;255;rgb:ffff/ffff/ffff"): a sequence still open after
// this many bytes is not one of ours.
constexpr size_t kLongestReply = 64;
// Longer than the kitty protocol's answers, an error message included.
constexpr size_t kLongestApc = 256;

// The numbers of "N;N;...", as many as parse.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    int n = 0;
    const auto [next, status] = std::from_chars(at, end, n);
    // An empty or malformed field ends the list and the numbers before it are kept, so callers
    // check the size before they index.
    if (status != std::errc()) break;
    numbers.push_back(n);
    if (next == end || *next != ';') break;
    at = next + 1;
  }
  return numbers;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "rgb:" and three groups of 1-4 hex digits, as X11 writes colours.
bool IsRgbColour(std::string_view colour) {
  if (colour.substr(0, 4) != "rgb:") return false;
  colour.remove_prefix(4);
  for (int group = 0; group < 3; ++group) {
    size_t digits = 0;
    while (digits < colour.size() && IsHex(colour[digits])) ++digits;
    // Each group may have its own length: "rgb:f/80/ffff" passes, while "rgb:ff/ff" fails for want
    // of the second slash.
    if (digits == 0 || digits > 4) return false;
    colour.remove_prefix(digits);
    if (group < 2) {
      if (colour.empty() || colour.front() != '/') return false;
      colour.remove_prefix(1);
    }
  }
  return colour.empty();
}

}  // namespace

std::string PaletteQuery() {
  std::string query;
  for (int n = 0; n < kPaletteEntries; ++n) query += "\x1b]4;" + std::to_string(n) + ";?\x1b\\";
  return query + "\x1b[c";
}

void PaletteReplies::Feed(std::string_view bytes) {
  // A reply may arrive split over several reads; its start stays in pending_ until a later call
  // brings the rest. The loop ends because each true from TakeOne has removed at least one byte.
  pending_.append(bytes);
  while (!pending_.empty() && TakeOne()) {
  }
}

bool PaletteReplies::TakeOne() {
  if (complete_) {
    // Everything after the DA1 reply is the user's.
    otherInput_ = true;
    pending_.clear();
    return true;
  }
  // Drops just the first byte, so that a reply right behind a keystroke is still found when the
  // rest is read again.
  const auto other = [this] {
    otherInput_ = true;
    pending_.erase(0, 1);
    return true;
  };
  if (pending_[0] != '\x1b') return other();
  // A lone ESC may be the Escape key or the start of a reply, so it waits for the next byte.
  if (pending_.size() < 2) return false;
  if (pending_[1] == ']') {
    // OSC ... BEL or OSC ... ESC backslash.
    for (size_t i = 2; i < pending_.size() && i < kLongestReply; ++i) {
      if (pending_[i] == '\a' || (pending_[i] == '\x1b' && i + 1 < pending_.size() && pending_[i + 1] == '\\')) {
        // The view points into pending_, so the body must be used before the erase.
        TakeOsc(std::string_view(pending_).substr(2, i - 2));
        pending_.erase(0, pending_[i] == '\a' ? i + 1 : i + 2);
        return true;
      }
      // An ESC at the very end may be the first half of the ESC backslash terminator, so wait;
      // with any other byte after it, this is no reply.
      if (pending_[i] == '\x1b' && i + 1 == pending_.size()) return false;
      if (pending_[i] == '\x1b') return other();
    }
    return pending_.size() < kLongestReply ? false : other();
  }
  if (pending_[1] == '_' || pending_[1] == 'P') {
    // APC ... ESC backslash: the kitty protocol's answer; DCS > | NAME ESC backslash: XTVERSION's.
    for (size_t i = 2; i + 1 < pending_.size() && i < kLongestApc; ++i) {
      if (pending_[i] == '\x1b' && pending_[i + 1] == '\\') {
        const std::string_view body = std::string_view(pending_).substr(2, i - 2);
        // "Gi=31;" is 6 characters long, so the status starts at 6; 31 is the id that
        // GraphicsQuery sends. Other APC and DCS strings are removed too, without counting as a
        // key.
        if (pending_[1] == '_' && body.rfind("Gi=31;", 0) == 0 && body.substr(6, 2) == "OK") kittyImages_ = true;
        if (pending_[1] == 'P' && body.rfind(">|", 0) == 0) terminalName_ = body.substr(2);
        pending_.erase(0, i + 2);
        return true;
      }
    }
    return pending_.size() < kLongestApc ? false : other();
  }
  if (pending_[1] == '[') {
    // CSI: parameters and intermediates, then a final byte; only "? ... c" is the DA1 reply.
    for (size_t i = 2; i < pending_.size() && i < kLongestReply; ++i) {
      const unsigned char c = static_cast<unsigned char>(pending_[i]);
      if (c >= 0x40 && c <= 0x7E) {
        if (c == 't' && TakeTextAreaSize(std::string_view(pending_).substr(2, i - 2))) {
          pending_.erase(0, i + 1);
          return true;
        }
        // A '?' at index 2 is no final byte, so i is at least 3 here and i - 3 cannot wrap below
        // zero.
        if (c != 'c' && pending_[2] == '?' && TakeGraphicsAnswer(std::string_view(pending_).substr(3, i - 3), static_cast<char>(c))) {
          pending_.erase(0, i + 1);
          return true;
        }
        if (c == 'c' && pending_[2] == '?') {
          TakeDa1(std::string_view(pending_).substr(3, i - 3));
          complete_ = true;
          pending_.erase(0, i + 1);
          if (!pending_.empty()) otherInput_ = true, pending_.clear();
          return true;
        }
        // Some other complete sequence, such as the up arrow's ESC [ A: its bytes go one by one as
        // other input.
        return other();
      }
      if (c < 0x20 || c > 0x3F) return other();
    }
    return pending_.size() < kLongestReply ? false : other();
  }
  return other();
}

bool PaletteReplies::TakeTextAreaSize(std::string_view parameters) {
  if (parameters.substr(0, 2) != "4;") return false;
  parameters.remove_prefix(2);
  int height = 0, width = 0;
  const char* end = parameters.data() + parameters.size();
  const auto [afterHeight, heightStatus] = std::from_chars(parameters.data(), end, height);
  if (heightStatus != std::errc() || afterHeight == end || *afterHeight != ';') return false;
  const auto [afterWidth, widthStatus] = std::from_chars(afterHeight + 1, end, width);
  // Both numbers must parse and be positive before either is stored, so a bad reply leaves the
  // size as it was. "4;600;800" means 600 high and 800 wide.
  if (widthStatus != std::errc() || afterWidth != end || height <= 0 || width <= 0) return false;
  textAreaWidth_ = width;
  textAreaHeight_ = height;
  return true;
}

bool PaletteReplies::TakeGraphicsAnswer(std::string_view parameters, char final) {
  const std::vector<int> numbers = Numbers(parameters);
  // An answer with an error status is still taken, so that it does not pass for a key, but the
  // register count stays as it was.
  if (final == 'S' && numbers.size() >= 3 && numbers[0] == 1) {
    // XTSMGRAPHICS: item 1 (colour registers), status 0 (success), the count.
    if (numbers[1] == 0) colourRegisters_ = numbers[2];
    return true;
  }
  if (final == 'S' && numbers.size() >= 4 && numbers[0] == 2) {
    // Item 2 (the largest image), status 0, width and height.
    if (numbers[1] == 0 && numbers[2] > 0 && numbers[3] > 0) graphicsWidth_ = numbers[2], graphicsHeight_ = numbers[3];
    return true;
  }
  // This also takes a refusal for item 2 that is too short for the test above, such as "2;1;0".
  if (final == 'S') return numbers.size() >= 2;  // another item's answer
  // In "1070;2$" the '$' stops Numbers after the second value, leaving the mode and its state.
  if (final == 'y' && parameters.size() > 1 && parameters.back() == '$' && numbers.size() == 2) {
    if (numbers[0] == 1070) privateRegistersMode_ = numbers[1];
    if (numbers[0] == 5) reverseVideoMode_ = numbers[1];
    return true;
  }
  return false;
}

void PaletteReplies::TakeDa1(std::string_view parameters) {
  const std::vector<int> numbers = Numbers(parameters);
  // The first number is the terminal's class, not an attribute, so "62;4" tells of sixel and "4;6"
  // does not.
  for (size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] == 4) sixelAttribute_ = true;
  }
}

// The kitty query carries a 1 x 1 RGB image, whose 3 bytes make exactly four base64 characters;
// a=q has the terminal check it without keeping it.
std::string GraphicsQuery() { return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?1;1;0S\x1b[?2;1;0S\x1b[?1070$p\x1b[?5$p\x1b[>0q"; }

std::string PixelSizeQuery() { return "\x1b[14t\x1b[c"; }

void PaletteReplies::TakeOsc(std::string_view body) {
  if (body.substr(0, 2) != "4;") return;  // some other reply: not a key, not ours
  body.remove_prefix(2);
  if (IsRgbColour(body)) {
    unindexed_.emplace_back(body);
    return;
  }
  int n = -1;
  const auto [end, status] = std::from_chars(body.data(), body.data() + body.size(), n);
  // The end is tested before *end is read, and the range before n is used as an index.
  if (status != std::errc() || end == body.data() + body.size() || *end != ';' || n < 0 || n >= kPaletteEntries) return;
  const std::string_view colour = body.substr(static_cast<size_t>(end - body.data()) + 1);
  // A second reply for the same entry replaces the first, so Answered counts that entry once.
  if (IsRgbColour(colour)) indexed_[static_cast<size_t>(n)] = colour;
}

int PaletteReplies::Answered() const {
  const auto known = std::count_if(indexed_.begin(), indexed_.end(), [](const std::string& s) { return !s.empty(); });
  return static_cast<int>(known + static_cast<long>(unindexed_.size()));
}

// n must be 0 to 255, as it is not checked. A later Feed may change or move the string referred
// to.
const std::string& PaletteReplies::Entry(int n) const {
  // Replies without the index are in the order of the queries, but tell which entry they are
  // only when every entry was answered that way.
  if (indexed_[static_cast<size_t>(n)].empty() && unindexed_.size() == kPaletteEntries) {
    return unindexed_[static_cast<size_t>(n)];
  }
  return indexed_[static_cast<size_t>(n)];
}

std::string PaletteRestore(const PaletteReplies& replies) {
  std::string set, reset;
  int sets = 0, resets = 0;
  for (int n = 0; n < kPaletteEntries; ++n) {
    const std::string& colour = replies.Entry(n);
    const bool known = !colour.empty();
    std::string& into = known ? set : reset;
    int& count = known ? sets : resets;
    // Known and unknown entries can alternate, so each kind has its own count and string. At count
    // 0 a sequence opens; at 7, 14 and so on the last one is closed and a new one opened. With all
    // 256 known, that makes 37 sequences, the last with 4 entries.
    if (count % kEntriesPerSequence == 0) into += std::string(count == 0 ? "" : "\x1b\\") + (known ? "\x1b]4" : "\x1b]104");
    ++count;
    into += ';';
    into += std::to_string(n);
    if (known) into += ';' + colour;
  }
  if (!set.empty()) set += "\x1b\\";
  if (!reset.empty()) reset += "\x1b\\";
  return set + reset;
}

bool ParseReplyColour(std::string_view colour, Rgb8* rgb) {
  // A colour that is refused leaves *rgb untouched, which PaletteProbe's constructor relies on for
  // its black default.
  if (!IsRgbColour(colour)) return false;
  colour.remove_prefix(4);
  uint8_t* channels[] = {&rgb->red, &rgb->green, &rgb->blue};
  for (uint8_t* channel : channels) {
    size_t digits = 0;
    while (digits < colour.size() && IsHex(colour[digits])) ++digits;
    unsigned value = 0;
    std::from_chars(colour.data(), colour.data() + digits, value, 16);
    // The largest value for this many digits, by which the channel is scaled and rounded: "8"
    // gives (8 * 255 + 7) / 15 = 136, and "8000" gives 128.
    const unsigned largest = (1u << (4 * digits)) - 1;
    *channel = static_cast<uint8_t>((value * 255 + largest / 2) / largest);
    // Skips the digits and the slash; the last channel has no slash after it, hence the min.
    colour.remove_prefix(std::min(colour.size(), digits + 1));
  }
  return true;
}

PaletteProbe::PaletteProbe(const PaletteReplies& replies) {
  for (int i = 0; i < kEntriesPerSequence; ++i) {
    Rgb8 theirs{0, 0, 0};
    ParseReplyColour(replies.Entry(i + 1), &theirs);
    // Far from the terminal's own colour in every channel.
    const auto away = [](uint8_t value, int step) { return static_cast<uint8_t>(value < 128 ? 160 + step : 40 + step); };
    // The steps reach 18 at most, so a channel below 128 goes to 160-178 and any other to 40-58,
    // at least 33 from the terminal's own. The red steps make the seven colours differ from one
    // another.
    sent[static_cast<size_t>(i)] = {away(theirs.red, i), away(theirs.green, 2 * i), away(theirs.blue, 3 * i)};
  }
}

std::string PaletteProbe::Bytes() const {
  std::string out = "\x1b]4";
  char hex[8];
  for (int i = 0; i < kEntriesPerSequence; ++i) {
    const Rgb8 c = sent[static_cast<size_t>(i)];
    std::snprintf(hex, sizeof hex, "%02x", c.red);
    out += ";" + std::to_string(i + 1) + ";rgb:" + hex;
    std::snprintf(hex, sizeof hex, "/%02x", c.green);
    out += hex;
    std::snprintf(hex, sizeof hex, "/%02x", c.blue);
    out += hex;
  }
  // Only the last entry set is asked for, so a terminal that stops partway through the sequence
  // does not pass.
  return out + "\x1b\\\x1b]4;" + std::to_string(kEntriesPerSequence) + ";?\x1b\\\x1b[c";
}

bool PaletteProbe::Applied(const PaletteReplies& answers) const {
  Rgb8 shown{};
  // No answer for that entry leaves an empty string, which does not parse, so silence counts as
  // not applied.
  if (!ParseReplyColour(answers.Entry(kEntriesPerSequence), &shown)) return false;
  // An exact match works for replies of four digits too: a0 sent and a0a0 answered both come to
  // 160.
  return shown == sent[kEntriesPerSequence - 1];
}
