#include "displays/terminal/terminal_modes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kHandledSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the signal handlers reach. A handler has no argument to find it by, so this is
// global, and it is the terminal display's only state: TerminalModes has none of its own.
// Dispositions are process-wide, so there is one terminal display at a time.
struct TerminalHandlerState {
  // Written before the handlers are installed.
  int inputFd = -1, outputFd = -1;
  termios savedModes{}, drawingModes{};
  struct sigaction previous[std::size(kHandledSignals)]{};
  volatile sig_atomic_t active = 0;  // between the start and Restore
  // Shared with the thread that writes frames; lock-free, so safe in a handler.
  std::atomic<int> entered{0};  // drawing mode is on
  std::atomic<int> writing{0};  // a frame write is under way
  volatile sig_atomic_t redrawRequested = 0;
  // kLeave with the user's palette put back after the CAN: built, then published, never changed.
  std::string leaveWithPalette;
  std::atomic<bool> palettePublished{false};
};
TerminalHandlerState state;

// Alternate screen, cursor hidden, autowrap off.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// CAN first ends any control sequence a frame cut short left open; then the end of a
// synchronized update, default colours, autowrap, the cursor, a cleared screen (the picture
// itself where the terminal has no alternate screen, as GNU screen by default) and the
// normal screen.
constexpr char kLeave[] = "\x18\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

// Writes the bytes, waiting at most about half a second for a terminal that is behind;
// stops at once on an error (a terminal that is gone). Async-signal-safe.
void WriteBounded(const char* bytes, size_t size) {
  int waits = 0;
  while (size > 0) {
    const ssize_t n = write(state.outputFd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waits++ < 10) {
      pollfd ready{state.outputFd, POLLOUT, 0};
      poll(&ready, 1, 50);
    } else {
      return;
    }
  }
}

// Async-signal-safe, as is Leave.
void Enter() {
  if (!state.active) return;
  tcsetattr(state.inputFd, TCSANOW, &state.drawingModes);
  WriteBounded(kEnter, sizeof kEnter - 1);
  state.entered = 1;
}

void Leave() {
  if (state.entered.exchange(0) == 0) return;
  // Let a frame write under way finish (at most about 100 ms), so the restore comes after it.
  for (int waits = 0; state.writing.load() != 0 && waits < 100; ++waits) poll(nullptr, 0, 1);
  if (state.palettePublished.load()) {
    WriteBounded(state.leaveWithPalette.data(), state.leaveWithPalette.size());
  } else {
    WriteBounded(kLeave, sizeof kLeave - 1);
  }
  tcsetattr(state.inputFd, TCSANOW, &state.savedModes);
}

void Install(int signal, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, old);
}

void OnStop(int) {
  const int savedErrno = errno;
  Leave();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: SIGCONT's handler has entered drawing mode again.
  Install(SIGTSTP, OnStop, SA_RESTART, nullptr);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  Enter();
  state.redrawRequested = 1;
  errno = savedErrno;
}

void OnResize(int) { state.redrawRequested = 1; }

// The handler is reset on entry, so the signal, blocked until it returns, then acts as by default.
void OnFatal(int signal) {
  Leave();
  raise(signal);
}

}  // namespace

TerminalModes::TerminalModes(int input, int output) {
  state.inputFd = input;
  state.outputFd = output;
  tcgetattr(state.inputFd, &state.savedModes);
  state.drawingModes = state.savedModes;
  state.drawingModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  state.drawingModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // frames have no line ends to translate
  state.drawingModes.c_cc[VMIN] = 1;
  state.drawingModes.c_cc[VTIME] = 0;
  state.redrawRequested = 0;
  state.active = 1;
  Install(SIGTSTP, OnStop, SA_RESTART, &state.previous[0]);
  Install(SIGCONT, OnContinue, SA_RESTART, &state.previous[1]);
  Install(SIGWINCH, OnResize, SA_RESTART, &state.previous[2]);
  for (size_t i = 3; i < std::size(kHandledSignals); ++i) Install(kHandledSignals[i], OnFatal, SA_RESETHAND, &state.previous[i]);
  Enter();
}

TerminalModes::~TerminalModes() { Restore(); }

bool TerminalModes::BeginWrite() {
  state.writing.store(1);
  if (state.entered.load() != 0) return true;
  state.writing.store(0);
  return false;
}

void TerminalModes::EndWrite() { state.writing.store(0); }

void TerminalModes::SetPaletteRestore(const std::string& bytes) {
  if (state.palettePublished.load()) return;
  state.leaveWithPalette = kLeave[0] + bytes + (kLeave + 1);
  state.palettePublished.store(true);
}

bool TerminalModes::TakeRedrawRequest() {
  if (!state.redrawRequested) return false;
  state.redrawRequested = 0;
  return true;
}

void TerminalModes::Restore() {
  if (!state.active) return;
  Leave();
  state.active = 0;
  state.palettePublished.store(false);
  tcflush(state.inputFd, TCIFLUSH);
  size_t i = 0;
  for (int signal : kHandledSignals) sigaction(signal, &state.previous[i++], nullptr);
}
