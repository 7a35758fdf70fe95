#include "displays/terminal/terminal_input.h"

#include <cstring>

#include "displays/terminal/link_pacing.h"

namespace {

// Longer than any answer ("\x1b]4;255;rgb:ffff/ffff/ffff\x1b\\"): a sequence still open after
// this many bytes is not one.
constexpr size_t kLongestAnswer = 64;
// Longer than the kitty protocol's answers, an error message included.
constexpr size_t kLongestApc = 256;

// The bytes a palette reply's body is made of (4;N;rgb:RRRR/GGGG/BBBB): a key outside them
// cannot be part of one.
bool InPaletteReply(char c) { return c != '\0' && std::strchr("0123456789abcdefABCDEF;:/rgb?", c) != nullptr; }

}  // namespace

void TerminalInput::Feed(std::string_view bytes, Clock::time_point now) {
  const bool wasEmpty = pending_.empty();
  pending_.append(bytes);
  bool took = false;
  while (!pending_.empty() && TakeOne()) took = true;
  if (wasEmpty || took) pendingSince_ = now;
}

void TerminalInput::Expire(Clock::time_point now) {
  if (pending_.empty() || now - pendingSince_ < kReplyTimeout) return;
  // Escape, or Alt and _ or P
  if (pending_ == "\x1b" || pending_ == "\x1b_" || pending_ == "\x1bP") key_ = true;
  pending_.clear();
}

int TerminalInput::TakeStatusAnswers() {
  const int answers = statusAnswers_;
  statusAnswers_ = 0;
  return answers;
}

bool TerminalInput::TakeOne() {
  if (pending_[0] != '\x1b') {
    key_ = true;
    pending_.erase(0, 1);
    return true;
  }
  if (pending_.size() < 2) return false;
  const char kind = pending_[1];
  if (kind != ']' && kind != '[' && kind != '_' && kind != 'P') {
    key_ = true;  // ESC and a key: Alt and that key
    pending_.erase(0, 2);
    return true;
  }
  for (size_t i = 2; i < pending_.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(pending_[i]);
    size_t end = 0;
    bool fits;
    if (kind == '_' || kind == 'P') {
      // APC (the kitty protocol's answers) and DCS (XTVERSION's): printable characters up to
      // ESC backslash.
      if (c == 0x1b && i + 1 == pending_.size()) return false;
      if (c == 0x1b && pending_[i + 1] == '\\') end = i + 2;
      fits = end != 0 || (c >= 0x20 && c <= 0x7e);
    } else if (kind == ']') {
      if (c == '\a') end = i + 1;
      if (c == 0x1b && i + 1 == pending_.size()) return false;
      if (c == 0x1b && pending_[i + 1] == '\\') end = i + 2;
      fits = end != 0 || InPaletteReply(static_cast<char>(c));
    } else {
      if (c >= 0x40 && c <= 0x7e) end = i + 1;
      fits = c >= 0x20 && c <= 0x7e;
    }
    if (end != 0) {
      Take(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end);
      return true;
    }
    if (!fits || i >= (kind == '_' || kind == 'P' ? kLongestApc : kLongestAnswer)) {
      // Not an answer after all, or one cut short: dropped; this byte is read afresh.
      pending_.erase(0, i);
      return true;
    }
  }
  return false;
}

void TerminalInput::Take(std::string_view sequence) {
  if (sequence[1] == ']' || sequence[1] == '_' || sequence[1] == 'P') {
    if (!replies_->Complete()) replies_->Feed(sequence);
    return;
  }
  if (sequence == kStatusAnswer) {
    ++statusAnswers_;
  } else if ((sequence.size() > 3 && sequence[2] == '?') ||
             (sequence.rfind("\x1b[4;", 0) == 0 && sequence.back() == 't')) {
    // DA1, the graphics answers (CSI ? ... S, CSI ? ... $ y) or the text area's size
    if (!replies_->Complete()) replies_->Feed(sequence);
  } else {
    key_ = true;  // a key that sends a sequence: arrows, function keys
  }
}
