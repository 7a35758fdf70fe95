// The terminal's modes while an effect draws on it, and the signals that must restore or
// redraw them. Signal dispositions are process-wide, so there is one of these at a time, and
// its state is the signal handlers' one global (terminal_modes.cpp), not members.
#pragma once

#include <string>

// Enters drawing mode (alternate screen, hidden cursor, autowrap off, no echo, no line
// buffering, signal keys kept) and handles: SIGTSTP restores the terminal and stops (where
// the stop does not happen, as without job control, drawing mode comes back at once);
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
  // Between BeginWrite and EndWrite: whether the output so far holds a frame's start of
  // synchronized update and not its end, which leaving drawing mode then sends.
  void SetFrameOpen(bool open);
  // Counts the times drawing mode was entered: a frame begun in an earlier session is dropped,
  // since the terminal was the shell's meanwhile and a redraw follows.
  unsigned DrawingSession() const;
  // Counts the status answers the terminal owes (requests sent, less answers read): leaving
  // drawing mode first reads and drops input until they have come (about 300 ms at most), so
  // that none reaches the shell.
  void AnswersOwed(int change);
  // The bytes that put the user's palette back, written on every way out and at Ctrl-Z. Set
  // once, before any frame changes the palette.
  void SetPaletteRestore(const std::string& bytes);
  // True once after each resize or resume: the picture must be fitted and drawn afresh.
  bool TakeRedrawRequest();
  // Restores the terminal as it was and discards pending input; never blocks for long on a
  // terminal that is gone. Further calls do nothing.
  void Restore();
};
