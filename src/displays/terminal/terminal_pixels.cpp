#include "displays/terminal/terminal_pixels.h"

#include <cstring>

bool AskForGraphics(PixelChoice choice, const char* term, const char* tmux) {
  if (choice == PixelChoice::Off) return false;
  if (choice != PixelChoice::Auto) return true;
  const bool inTmux = tmux != nullptr && *tmux != '\0';
  const bool multiplexer = term != nullptr && (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
  return !inTmux && !multiplexer;
}

PixelMode ChoosePixelMode(PixelChoice choice, bool asked, const PaletteReplies& answers) {
  switch (choice) {
    case PixelChoice::Off: return PixelMode::Off;
    case PixelChoice::Kitty: return PixelMode::Kitty;
    case PixelChoice::Sixel: return PixelMode::Sixel;
    case PixelChoice::Auto: break;
  }
  if (!asked) return PixelMode::Off;
  // Konsole answers the kitty query OK but shows none of these images; its sixel works.
  const bool konsole = answers.TerminalName().rfind("Konsole", 0) == 0;
  if (answers.KittyImages() && !konsole) return PixelMode::Kitty;
  // Sixel only where a palette change is the registers' new colours alone: with private
  // registers each one is the whole picture again (plasma 357 KB at 960 x 720).
  const SixelTerminal sixel = SixelTerminalOf(answers);
  if (answers.SixelAttribute() && sixel.shareable && sixel.registers >= 256) return PixelMode::Sixel;
  return PixelMode::Off;
}

SixelTerminal SixelTerminalOf(const PaletteReplies& answers) {
  SixelTerminal terminal;
  if (answers.ColourRegisters() > 0) terminal.registers = answers.ColourRegisters();
  // foot answers for mode 1070 too, but draws each image at once in its colours: only xterm shows
  // a register's new colour on the pixels drawn with it.
  terminal.shareable = (answers.PrivateRegistersMode() == 1 || answers.PrivateRegistersMode() == 2) &&
                       answers.TerminalName().rfind("XTerm(", 0) == 0;
  terminal.wasPrivate = answers.PrivateRegistersMode() != 2;
  terminal.largestWidth = answers.GraphicsWidth();
  terminal.largestHeight = answers.GraphicsHeight();
  if (answers.ReverseVideoMode() == 1) terminal.repaint = "\x1b[?5l\x1b[?5h";
  return terminal;
}

PixelFrames::PixelFrames(PixelMode mode, SixelTerminal sixel)
    : mode_(mode), sixelTerminal_(sixel), sixel_(sixel.registers, sixel.shareable, sixel.repaint) {}

std::string PixelFrames::RestoreBytes() const {
  if (mode_ == PixelMode::Kitty) return KittyDeleteImage();
  if (mode_ == PixelMode::Sixel && sixel_.SharesRegisters() && sixelTerminal_.wasPrivate) return kPrivateColourRegisters;
  return {};
}

std::string PixelFrames::StepDownBytes() const { return RestoreBytes().append(kClearToBlack); }

void PixelFrames::Reset(const CellGrid& grid) {
  const PixelPlacement placement = FitPicturePixels(grid, sixelTerminal_.largestWidth, sixelTerminal_.largestHeight);
  kitty_.Reset(placement);
  sixel_.Reset(placement);
}

void PixelFrames::Encode(const Picture& picture, std::string& out) {
  if (mode_ == PixelMode::Kitty) kitty_.Encode(picture, out);
  if (mode_ == PixelMode::Sixel) sixel_.Encode(picture, out);
}

void ImagesKeepingUp::Redrawing() {
  redrawing_ = true;
  inWindow_ = false;
  shortWindows_ = 0;
}

void ImagesKeepingUp::Presented(Clock::time_point now) {
  EndWindowIfOver(now);
  if (inWindow_) ++presented_;
}

void ImagesKeepingUp::Taken(Clock::time_point now) {
  EndWindowIfOver(now);
  if (inWindow_) {
    ++taken_;
  } else if (redrawing_) {
    redrawing_ = false;  // the whole picture's frame; the window starts when it has gone out
  } else {
    inWindow_ = true;
    windowStart_ = now;
    presented_ = taken_ = 0;
  }
}

void ImagesKeepingUp::EndWindowIfOver(Clock::time_point now) {
  if (!inWindow_ || now - windowStart_ < kWindow) return;
  if (presented_ >= kLeastPictures) {
    shortWindows_ = taken_ < kLeastShare * presented_ ? shortWindows_ + 1 : 0;
    if (shortWindows_ >= kShortWindows) keepingUp_ = false;
  }
  windowStart_ = now;
  presented_ = taken_ = 0;
}
