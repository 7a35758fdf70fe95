// The terminal's input while an effect draws: keys, told apart from the terminal's answers
// (palette replies and DA1, the text area's size, status answers), which may come split across reads, late, or cut off.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "displays/terminal/palette_query.h"

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an unfinished sequence may wait for the rest: as long as a palette reply may take.
  static constexpr auto kReplyTimeout = std::chrono::milliseconds(500);

  // Palette replies, the text area's size and the DA1 reply go to `replies` until it is
  // complete; later ones, and any other OSC, are dropped. Never a key either way.
  explicit TerminalInput(PaletteReplies& replies) : replies_(&replies) {}
  // The answers from now on go to replies (each query's answers to its own).
  void AnswersGoTo(PaletteReplies& replies) { replies_ = &replies; }

  // Takes the bytes read at `now`. A byte that cannot continue the sequence under way ends it
  // (dropped), and is read afresh, so an answer cut short never hides the keys after it.
  void Feed(std::string_view bytes, Clock::time_point now);
  // Ends a sequence unfinished for kReplyTimeout: a lone ESC is the Escape key, the rest of an
  // answer is dropped.
  void Expire(Clock::time_point now);
  // A key came (anything that is no answer).
  bool KeyPressed() const { return key_; }
  // The status answers (kStatusAnswer) that came since the last call.
  int TakeStatusAnswers();

 private:
  // Takes one sequence or byte from the front of pending_; false when it needs more input.
  bool TakeOne();
  void Take(std::string_view sequence);

  PaletteReplies* replies_;
  std::string pending_;
  Clock::time_point pendingSince_{};
  bool key_ = false;
  int statusAnswers_ = 0;
};
