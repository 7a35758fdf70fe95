// Asking a terminal for its 256-entry palette, reading its answers, and putting it back.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/backend.h"

constexpr int kPaletteEntries = 256;
// Palette entries in one OSC 4 that sets or resets them: some terminals ignore a longer one
// (Alacritty takes up to 7 entries, VTE drops one of a few kilobytes).
constexpr int kEntriesPerSequence = 7;

// The bytes that ask for entries 0-255 (OSC 4 ; n ; ?) and then for the primary device
// attributes (DA1), which every terminal answers after the replies it gives to the queries.
std::string PaletteQuery();

// The terminal's input while its answers to PaletteQuery come in, read as it arrives: palette
// replies (with or without the index, ended by BEL or ST), then the DA1 reply. Any other input
// (a key pressed meanwhile) is noted, never taken for a reply.
class PaletteReplies {
 public:
  void Feed(std::string_view bytes);
  // The DA1 reply has come, so every palette reply the terminal will give is in.
  bool Complete() const { return complete_; }
  // How many palette replies came.
  int Answered() const;
  // Entry n's colour as the terminal gave it ("rgb:RRRR/GGGG/BBBB"), empty when not known.
  const std::string& Entry(int n) const;
  // Input that was no reply came (a key): the caller treats it as a keystroke.
  bool OtherInput() const { return otherInput_; }
  // The text area's size in pixels from the reply to CSI 14 t (CSI 4 ; height ; width t);
  // 0 x 0 when none came.
  int TextAreaWidth() const { return textAreaWidth_; }
  int TextAreaHeight() const { return textAreaHeight_; }
  // What the answers to GraphicsQuery said: the kitty graphics protocol's "OK" for image 31;
  // DA1's attribute 4 (sixel); the colour registers (XTSMGRAPHICS, 0 when not answered); mode
  // 1070 as DECRQM gave it (1 set: private registers, 2 reset: shared, 0 not known).
  bool KittyImages() const { return kittyImages_; }
  bool SixelAttribute() const { return sixelAttribute_; }
  int ColourRegisters() const { return colourRegisters_; }
  int PrivateRegistersMode() const { return privateRegistersMode_; }
  // The largest sixel image (XTSMGRAPHICS item 2: xterm's window), 0 x 0 when not answered;
  // reverse video (mode 5) as DECRQM gave it.
  int GraphicsWidth() const { return graphicsWidth_; }
  int GraphicsHeight() const { return graphicsHeight_; }
  int ReverseVideoMode() const { return reverseVideoMode_; }
  // The terminal's name and version as XTVERSION gave it ("XTerm(379)"), empty when not answered.
  const std::string& TerminalName() const { return terminalName_; }

 private:
  // Takes one sequence or byte from the front of pending_; false when it needs more input.
  bool TakeOne();
  void TakeOsc(std::string_view body);
  // The reply to CSI 14 t, given its parameters; false when they are not one.
  bool TakeTextAreaSize(std::string_view parameters);
  // The other answers to GraphicsQuery (CSI ? ... S, CSI ? ... $ y), given what is between CSI
  // and the final byte; false when it is none of them.
  bool TakeGraphicsAnswer(std::string_view parameters, char final);
  void TakeDa1(std::string_view parameters);

  std::string pending_;
  std::array<std::string, kPaletteEntries> indexed_;
  std::vector<std::string> unindexed_;  // replies that name no entry, in the order they came
  bool complete_ = false, otherInput_ = false;
  int textAreaWidth_ = 0, textAreaHeight_ = 0;
  bool kittyImages_ = false, sixelAttribute_ = false;
  int colourRegisters_ = 0, privateRegistersMode_ = 0;
  int graphicsWidth_ = 0, graphicsHeight_ = 0, reverseVideoMode_ = 0;
  std::string terminalName_;
};

// The bytes that ask what images the terminal draws, answered before a DA1 that follows: the
// kitty protocol's query, the number of sixel colour registers and the largest image
// (XTSMGRAPHICS), whether the registers are private to each image (DECRQM of mode 1070),
// reverse video (mode 5) and the terminal's name (XTVERSION). DA1's attributes tell sixel.
std::string GraphicsQuery();

// The bytes that ask for the text area's size in pixels (CSI 14 t), then DA1: for a terminal
// whose TIOCGWINSZ leaves the pixels out (VTE).
std::string PixelSizeQuery();

// The bytes that put back every entry whose colour the terminal gave, and reset (OSC 104)
// each entry whose colour is not known, kEntriesPerSequence entries a sequence.
std::string PaletteRestore(const PaletteReplies& replies);

// A reply's colour ("rgb:" and 1-4 hex digits a channel) in 8 bits a channel; false when it
// is none.
bool ParseReplyColour(std::string_view colour, Rgb8* rgb);

// The check that the terminal applies what palette mode sends: entries 1 to
// kEntriesPerSequence set in one sequence, each to a colour unlike the one the terminal
// gave, then the query of the last of them and DA1. A terminal that answers with the colour
// sent applies palette loads (ProbeApplied); one that ignores OSC 4 sets answers with its own.
struct PaletteProbe {
  explicit PaletteProbe(const PaletteReplies& replies);
  // The sets, the query and DA1.
  std::string Bytes() const;
  // Whether the answers to Bytes() show the colour sent.
  bool Applied(const PaletteReplies& answers) const;

  std::array<Rgb8, kEntriesPerSequence> sent{};
};
