#include "displays/terminal/terminal_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "displays/terminal/palette_query.h"
#include "displays/terminal/terminal_modes.h"
#include "displays/terminal/terminfo_colours.h"

namespace {

bool LocaleIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

// Frames are encoded on the effect's thread and written by a thread of their own, so the
// terminal is kept busy while the effect sleeps; a frame is encoded only when the last one
// has gone out, so frames never queue.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inputFd, bool ownsInput, int outputFd, ColorChoice colors)
      : inputFd_(inputFd), ownsInput_(ownsInput), outputFd_(outputFd), modes_(inputFd, outputFd),
        pixels_(kScreenPixels) {
    // Asked with drawing mode on, so the answers are neither echoed nor line-buffered.
    const bool asked = AskForPalette(colors, std::getenv("TERM"), std::getenv("TMUX"));
    if (asked) ReadReplies(PaletteQuery(), replies_);
    bool paletteTakes = asked && replies_.Complete() && replies_.Answered() == kPaletteEntries;
    if (paletteTakes && colors == ColorChoice::Auto) {
      // Some terminals answer the query but ignore every set: try one before choosing.
      const PaletteProbe probe(replies_);
      ReadReplies(probe.Bytes(), probeAnswers_);
      paletteTakes = probe.Applied(probeAnswers_);
      if (!paletteTakes) WriteBy(PaletteRestore(replies_), clock::now() + kReplyTimeout);
    }
    // Without the pixels in TIOCGWINSZ, the cells' shape from CSI 14 t (not after a query
    // that timed out: the link is too slow for another wait).
    const CellGrid grid = Size();
    if (grid.pixelWidth == 0 && !(asked && !replies_.Complete())) {
      ReadReplies(PixelSizeQuery(), sizeAnswers_);
      if (sizeAnswers_.TextAreaWidth() > 0) cellsAsked_ = {grid.columns, grid.rows, sizeAnswers_.TextAreaWidth(), sizeAnswers_.TextAreaHeight()};
    }
    style_ = {ChooseColorMode(colors, std::getenv("COLORTERM"), TerminfoColours(ReadTerminfoEntry(std::getenv("TERM"))),
                              paletteTakes),
              LocaleIsUtf8()};
    if (style_.colors == ColorMode::Indexed) modes_.SetPaletteRestore(PaletteRestore(replies_));
    newest_.pixels = pixels_.data();
    shadow_.Reset(Size());
    // Signals go to the effect's thread, except faults of the writer's own.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    writer_ = std::thread([this] { WriteFrames(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~TerminalBackend() override { Close(); }

  void Present(const Picture& picture) override {
    if (closed_) return;
    CopyChangedRows(picture, pixels_.data());
    // Pictures the terminal had no time for are merged into the newest one, never queued.
    newest_ = newestShown_ ? picture : AfterSkipped(newest_, picture);
    newest_.pixels = pixels_.data();
    newestShown_ = false;
    havePicture_ = true;
    SendNewestPicture();
  }

  bool PollKeystroke() override {
    if (closed_) return false;
    SendNewestPicture();
    int waiting = 0;
    const bool input = ioctl(inputFd_, FIONREAD, &waiting) == 0 && waiting > 0;
    if (!input || lateReplies_ == nullptr) return keyDuringQuery_ || input;
    // Answers that came after the query's timeout are read and dropped, never taken for a key.
    char bytes[256];
    const ssize_t n = read(inputFd_, bytes, std::min(sizeof bytes, static_cast<size_t>(waiting)));
    if (n > 0) lateReplies_->Feed({bytes, static_cast<size_t>(n)});
    keyDuringQuery_ = keyDuringQuery_ || lateReplies_->OtherInput();
    if (lateReplies_->Complete() || clock::now() > lateRepliesUntil_) lateReplies_ = nullptr;
    return keyDuringQuery_;
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    modes_.Restore();
    close(outputFd_);
    if (ownsInput_) close(inputFd_);
  }

 private:
  CellGrid Size() const {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {80, 24};
    if ((size.ws_xpixel == 0 || size.ws_ypixel == 0) && cellsAsked_.pixelWidth > 0) {
      // The cells keep their shape as the grid changes: scale the size CSI 14 t gave.
      return {size.ws_col, size.ws_row, size.ws_col * cellsAsked_.pixelWidth / cellsAsked_.columns,
              size.ws_row * cellsAsked_.pixelHeight / cellsAsked_.rows};
    }
    return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
  }

  // Writes bytes before the writer starts, giving up at the deadline; false on an error (a
  // terminal that is gone).
  bool WriteBy(const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
    for (size_t written = 0; written < bytes.size() && clock::now() < deadline;) {
      const ssize_t n = write(outputFd_, bytes.data() + written, bytes.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd ready{outputFd_, POLLOUT, 0};
        poll(&ready, 1, 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Sends a query that ends in DA1 and reads the answers until the DA1 reply or the timeout;
  // input that is no answer counts as a keystroke.
  void ReadReplies(const std::string& query, PaletteReplies& replies) {
    const auto deadline = clock::now() + kReplyTimeout;
    if (!WriteBy(query, deadline)) return;
    while (!replies.Complete()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      pollfd ready{inputFd_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) == 0) break;
      char bytes[4096];
      const ssize_t n = read(inputFd_, bytes, sizeof bytes);
      if (n > 0) {
        replies.Feed({bytes, static_cast<size_t>(n)});
      } else if (!(n < 0 && errno == EINTR)) {
        break;
      }
    }
    keyDuringQuery_ = keyDuringQuery_ || replies.OtherInput();
    lateReplies_ = replies.Complete() ? nullptr : &replies;
    lateRepliesUntil_ = clock::now() + kLateReplies;
  }

  // Hands the newest picture, encoded, to the writer once it is idle; after a resize or resume,
  // drawn afresh in full.
  void SendNewestPicture() {
    if (modes_.TakeRedrawRequest()) {
      shadow_.Reset(Size());
      newestShown_ = !havePicture_;
    }
    if (newestShown_ || writerBusy_.load()) return;
    encoded_.clear();
    EncodeFrame(newest_, style_, shadow_, encoded_);
    newestShown_ = true;
    if (encoded_.empty()) return;
    {
      std::lock_guard lock(mutex_);
      std::swap(frame_, encoded_);
      frameReady_ = true;
      writerBusy_.store(true);
    }
    wake_.notify_one();
  }

  // The writer thread: each frame with one write loop that waits for a terminal that is behind
  // and gives up on one that is gone; Close stops it within a few milliseconds.
  void WriteFrames() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || frameReady_; });
      if (stopping_) return;
      frameReady_ = false;
      lock.unlock();
      for (size_t written = 0; written < frame_.size() && !Stopping();) {
        pollfd ready{outputFd_, POLLOUT, 0};
        if (!modes_.BeginWrite()) {
          poll(nullptr, 0, 10);  // suspended: the terminal is the shell's until SIGCONT
          continue;
        }
        const ssize_t n = write(outputFd_, frame_.data() + written, frame_.size() - written);
        modes_.EndWrite();
        if (n > 0) {
          written += static_cast<size_t>(n);
          // A short write filled the terminal's buffer: wait for room instead of an EAGAIN.
          if (written < frame_.size()) poll(&ready, 1, 10);
        } else if (n < 0 && errno == EAGAIN) {
          poll(&ready, 1, 10);
        } else if (!(n < 0 && errno == EINTR)) {
          break;
        }
      }
      lock.lock();
      writerBusy_.store(false);
    }
  }

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  using clock = std::chrono::steady_clock;
  // The terminal's answers to the palette query: a local terminal answers in a few
  // milliseconds; this leaves room for a slow link's round trip.
  static constexpr auto kReplyTimeout = std::chrono::milliseconds(500);
  // How long answers that missed the timeout are still told apart from keys.
  static constexpr auto kLateReplies = std::chrono::seconds(3);

  int inputFd_;
  bool ownsInput_;
  int outputFd_;
  CellStyle style_;
  PaletteReplies replies_;
  PaletteReplies probeAnswers_;              // the answers to PaletteProbe
  PaletteReplies sizeAnswers_;               // the answers to PixelSizeQuery
  CellGrid cellsAsked_;                      // the grid and its pixels as CSI 14 t gave them
  bool keyDuringQuery_ = false;              // a key came in with the answers
  PaletteReplies* lateReplies_ = nullptr;    // answers not all in: input may still hold some
  clock::time_point lateRepliesUntil_;
  TerminalModes modes_;
  TerminalShadow shadow_;
  std::vector<uint8_t> pixels_;
  Picture newest_{};
  bool havePicture_ = false;
  bool newestShown_ = true;  // the newest picture is encoded (or there is none)
  std::string encoded_;      // the next frame's bytes, on the effect's thread
  bool closed_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string frame_;  // the writer's frame, while writerBusy_
  bool frameReady_ = false, stopping_ = false;
  std::atomic<bool> writerBusy_{false};
  std::thread writer_;
};

}  // namespace

bool TerminalUsable(const char* term) {
  return isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

ColorMode ChooseColorMode(ColorChoice choice, const char* colorterm, int terminfoColours, bool paletteTakes) {
  if (choice == ColorChoice::Rgb24) return ColorMode::Rgb24;
  if (choice == ColorChoice::Palette256) return ColorMode::Palette256;
  if (choice == ColorChoice::Standard16) return ColorMode::Standard16;
  if (choice == ColorChoice::Indexed || paletteTakes) return ColorMode::Indexed;
  // A multiplexer's entry (screen) wins over the COLORTERM it inherited from the outer terminal.
  if (terminfoColours >= 0 && terminfoColours < 256) return ColorMode::Standard16;
  const bool trueColor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  return trueColor ? ColorMode::Rgb24 : ColorMode::Palette256;
}

bool AskForPalette(ColorChoice choice, const char* term, const char* tmux) {
  if (choice == ColorChoice::Indexed) return true;
  if (choice != ColorChoice::Auto) return false;
  return (tmux == nullptr || *tmux == '\0') && !(term != nullptr && std::strncmp(term, "linux", 5) == 0);
}

std::unique_ptr<Backend> OpenTerminal(ColorChoice colors, std::string* error) {
  if (!TerminalUsable(std::getenv("TERM"))) {
    *error = "--display=terminal needs standard output to be a terminal, with TERM set and not dumb";
    return nullptr;
  }
  // A descriptor of our own, so that non-blocking writes do not change the shell's.
  const char* name = ttyname(STDOUT_FILENO);
  const int outputFd = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (outputFd < 0) {
    *error = std::string("cannot open the terminal on standard output: ") + std::strerror(errno);
    return nullptr;
  }
  const bool inputIsTerminal = isatty(STDIN_FILENO);
  const int inputFd = inputIsTerminal ? STDIN_FILENO : open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (inputFd < 0) {
    *error = std::string("cannot read keys from /dev/tty: ") + std::strerror(errno);
    close(outputFd);
    return nullptr;
  }
  return std::make_unique<TerminalBackend>(inputFd, !inputIsTerminal, outputFd, colors);
}
