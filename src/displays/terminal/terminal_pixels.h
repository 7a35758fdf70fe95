// The terminal's pixel modes: the picture as an image, pixel for pixel, where the terminal
// draws the kitty graphics protocol's images or sixel; which one, from the user's choice and
// the terminal's answers; and the frames in that mode.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/terminal/kitty_images.h"
#include "displays/terminal/palette_query.h"
#include "displays/terminal/sixel_images.h"

enum class PixelMode { Off, Kitty, Sixel };

// Whether the terminal is asked what images it draws: for auto, kitty or sixel, but for auto
// never inside tmux or GNU screen (TMUX set, TERM screen* or tmux*), which pass neither on.
bool AskForGraphics(PixelChoice choice, const char* term, const char* tmux);

// The mode: kitty and sixel as chosen; for auto, kitty where the terminal answered its query
// (but Konsole, which answers it and shows no image), else sixel where DA1 has attribute 4 and
// the registers are shared, 256 or more, else off (the cell modes). `asked`: the answers came
// (AskForGraphics, and DA1 within the timeout).
PixelMode ChoosePixelMode(PixelChoice choice, bool asked, const PaletteReplies& answers);

// The registers sixel images use: as many as the terminal said it has (256 when it did not say),
// shared where its mode 1070 is known; with fewer than 256 shared ones are used as private.
struct SixelTerminal {
  int registers = 256;
  bool shareable = false;  // xterm, which knows mode 1070: the program turns sharing on
  bool wasPrivate = true;  // mode 1070 was set (private registers) before the program
  // Reverse video on and off as the user had it (mode 5): makes xterm repaint its window, which
  // it must to show registers' new colours.
  std::string repaint = "\x1b[?5h\x1b[?5l";
  int largestWidth = 0, largestHeight = 0;  // the largest image the terminal draws (0: any)
};
SixelTerminal SixelTerminalOf(const PaletteReplies& answers);

// The frames of a pixel mode.
class PixelFrames {
 public:
  PixelFrames(PixelMode mode, SixelTerminal sixel);
  // The bytes that take the images off and put the terminal's settings back (every way out).
  std::string RestoreBytes() const;
  // The bytes that take the images off and clear the screen to black, for the cells to follow.
  std::string StepDownBytes() const;
  // Forgets what is shown: the next frame draws the whole picture, fitted to the grid.
  void Reset(const CellGrid& grid);
  // Appends the bytes that bring the terminal up to this picture. Without synchronized-output
  // marks: an image shows only once it is whole, and kitty holds back the status answers the
  // pacing waits for until a synchronized update ends.
  void Encode(const Picture& picture, std::string& out);

 private:
  PixelMode mode_;
  SixelTerminal sixelTerminal_;
  KittyImages kitty_;
  SixelImages sixel_;
};

// Whether the images keep up with the effect, for auto to step down to the cells where they do
// not: over windows of kWindow, begun once the frame that draws the whole picture (the first,
// and after a resize or fg) has gone out, the share of the pictures presented that were taken
// to be drawn. The whole picture's frame is no measure: a local xterm takes seconds to
// draw a 960 x 720 sixel and then keeps up, as a slow link would not.
class ImagesKeepingUp {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::seconds(3);
  // A window with a smaller share of its pictures taken is not keeping up.
  static constexpr double kLeastShare = 0.4;
  // A window with fewer pictures presented says nothing (an effect at a slow pace).
  static constexpr int kLeastPictures = 30;
  // Short windows in a row that step down: one alone may be a moment of load on the machine.
  static constexpr int kShortWindows = 2;

  // The next picture taken is drawn whole: the window starts after it.
  void Redrawing();
  // The effect presented a picture.
  void Presented(Clock::time_point now);
  // The newest picture was taken to be drawn (the writer was idle).
  void Taken(Clock::time_point now);
  // False, for good, from the end of the kShortWindows-th short window in a row.
  bool KeepingUp() const { return keepingUp_; }

 private:
  // Ends the window when it is over, and judges it.
  void EndWindowIfOver(Clock::time_point now);

  bool keepingUp_ = true;
  bool redrawing_ = true;  // the first picture is drawn whole
  bool inWindow_ = false;
  Clock::time_point windowStart_{};
  int presented_ = 0, taken_ = 0;
  int shortWindows_ = 0;  // in a row
};
