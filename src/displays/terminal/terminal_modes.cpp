#include "displays/terminal/terminal_modes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "process/ending_signals.h"

namespace {

// Everything the signal handlers reach. A handler has no argument to find it by, so this is
// global, and it is the terminal display's only state: TerminalModes has none of its own.
// Dispositions are process-wide, so there is one terminal display at a time.
struct TerminalHandlerState {
  // Written before the handlers are installed.
  int inputFd = -1, outputFd = -1;
  termios savedModes{}, drawingModes{};
  struct sigaction previous[NSIG]{};  // by signal number, for the signals handled
  bool handled[NSIG]{};
  volatile sig_atomic_t active = 0;  // between the start and Restore
  // Shared with the thread that writes frames; lock-free, so safe in a handler.
  std::atomic<int> entered{0};  // drawing mode is on
  std::atomic<int> writing{0};  // a frame write is under way
  std::atomic<int> frameOpen{0};  // a frame's start of synchronized update is out, its end not yet
  std::atomic<unsigned> sessions{0};  // times drawing mode was entered
  std::atomic<int> answersOwed{0};    // status answers still to come
  volatile sig_atomic_t redrawRequested = 0;
  // kLeave with the user's palette put back after the CAN: built, then published, never changed.
  std::string leaveWithPalette;
  std::atomic<bool> palettePublished{false};
};
TerminalHandlerState state;

// Alternate screen, cursor hidden, autowrap off.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// CAN first ends any control sequence a frame cut short left open; then default colours,
// autowrap, the cursor, a cleared screen (the picture itself where the terminal has no
// alternate screen, as GNU screen by default) and the normal screen.
constexpr char kLeave[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";
// Before kLeave when a frame was cut short: CAN, and the end of its synchronized update.
constexpr char kEndFrame[] = "\x18\x1b[?2026l";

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

// Reads and drops input until the status answers owed have come, for about 300 ms at most;
// keys typed meanwhile go with them. Reads only what is there, so it never blocks.
// Async-signal-safe.
void ReadOwedAnswers() {
  constexpr char kAnswer[] = "\x1b[0n";
  size_t matched = 0;
  for (int waits = 0; state.answersOwed.load() > 0 && waits < 30; ++waits) {
    pollfd ready{state.inputFd, POLLIN, 0};
    int waiting = 0;
    if (poll(&ready, 1, 10) <= 0 || ioctl(state.inputFd, FIONREAD, &waiting) != 0 || waiting <= 0) continue;
    char bytes[256];
    const ssize_t n = read(state.inputFd, bytes, waiting < 256 ? static_cast<size_t>(waiting) : sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
      matched = bytes[i] == kAnswer[matched] ? matched + 1 : bytes[i] == kAnswer[0] ? 1 : 0;
      if (matched == sizeof kAnswer - 1) state.answersOwed.fetch_sub(1), matched = 0;
    }
  }
  state.answersOwed.store(0);
}

// Async-signal-safe, as is Leave.
void Enter() {
  if (!state.active) return;
  tcsetattr(state.inputFd, TCSANOW, &state.drawingModes);
  WriteBounded(kEnter, sizeof kEnter - 1);
  state.sessions.fetch_add(1);
  state.entered = 1;
}

void Leave() {
  if (state.entered.exchange(0) == 0) return;
  // Let a frame write under way finish (at most about 100 ms), so the restore comes after it.
  for (int waits = 0; state.writing.load() != 0 && waits < 100; ++waits) poll(nullptr, 0, 1);
  // While the picture is still up, so that no key meant for the shell is taken with them.
  ReadOwedAnswers();
  if (state.frameOpen.exchange(0) != 0) WriteBounded(kEndFrame, sizeof kEndFrame - 1);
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
  // Continued: SIGCONT's handler has entered drawing mode again. Where the stop does not
  // happen (no job control: the kernel drops the signal) there is no SIGCONT: drawing resumes now.
  if (state.entered.load() == 0) {
    Enter();
    state.redrawRequested = 1;
  }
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

// Hands the signal on to what was there before (the program's handler or the default action),
// after the terminal is restored. Blocked until this returns, it reaches that then.
void OnFatal(int signal) {
  Leave();
  sigaction(signal, &state.previous[signal], nullptr);
  raise(signal);
}

// Installs handler for signal, keeping what was there to be put back.
void Handle(int signal, void (*handler)(int), int flags) {
  Install(signal, handler, flags, &state.previous[signal]);
  state.handled[signal] = true;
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
  Handle(SIGTSTP, OnStop, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  // Every signal that ends the process at once, but those ignored (SIGPIPE, SIGXFSZ), which do not.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (!EndsTheProgramAtOnce(signal) || sigaction(signal, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    Handle(signal, OnFatal, 0);
  }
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

void TerminalModes::SetFrameOpen(bool open) { state.frameOpen.store(open ? 1 : 0); }

unsigned TerminalModes::DrawingSession() const { return state.sessions.load(); }

void TerminalModes::AnswersOwed(int change) { state.answersOwed.fetch_add(change); }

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
  for (int signal = 1; signal < NSIG; ++signal) {
    if (state.handled[signal]) sigaction(signal, &state.previous[signal], nullptr);
    state.handled[signal] = false;
  }
}
