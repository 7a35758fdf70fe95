// The terminal's modes while an effect draws on it, and the signals that must restore or
// redraw them. Signal dispositions are process-wide, so there is one of these at a time, and
// its state is the signal handlers' one global (terminal_modes.cpp), not members.
#pragma once

#include <string>

// Enters drawing mode (alternate screen, hidden cursor, autowrap off, no echo, no line
// buffering, signal keys kept) and handles: SIGTSTP restores the terminal and stops;
// SIGCONT enters drawing mode again and asks for a redraw; SIGWINCH asks for a redraw; every
// signal that ends the process at once (the faults, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU...)
// restores the terminal and its palette, then goes on to what handled it before.
class TerminalModes {
 public:
  TerminalModes(int inputFd, int outputFd);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Frame output from another thread brackets each write with these, so that no frame
  // bytes land on the restored screen: false (and nothing to end) while not drawing.
  bool BeginWrite();
  void EndWrite();
  // The bytes that put the user's palette back, written on every way out and at Ctrl-Z. Set
  // once, before any frame changes the palette.
  void SetPaletteRestore(const std::string& bytes);
  // True once after each resize or resume: the picture must be fitted and drawn afresh.
  bool TakeRedrawRequest();
  // Restores the terminal as it was and discards pending input; never blocks for long on a
  // terminal that is gone. Further calls do nothing.
  void Restore();
};
