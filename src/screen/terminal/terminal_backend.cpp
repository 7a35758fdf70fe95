#include "screen/terminal/terminal_backend.h"

#include <algorithm>
#include <atomic>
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

#include "screen/terminal/terminal_modes.h"

namespace {

bool LocaleIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// Frames are encoded on the effect's thread and written by a thread of their own, so the
// terminal is kept busy while the effect sleeps; a frame is encoded only when the last one
// has gone out, so frames never queue.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inputFd, bool ownsInput, int outputFd, CellStyle style)
      : inputFd_(inputFd), ownsInput_(ownsInput), outputFd_(outputFd), style_(style), modes_(inputFd, outputFd),
        pixels_(kScreenPixels) {
    newest_.pixels = pixels_.data();
    screen_.Reset(Size());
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
    newest_.palette = picture.palette;
    // Pictures the terminal had no time for are merged into the newest one, never queued.
    newest_.changedPixels = newestShown_ ? picture.changedPixels : Union(newest_.changedPixels, picture.changedPixels);
    newest_.paletteChanged = picture.paletteChanged || (!newestShown_ && newest_.paletteChanged);
    newestShown_ = false;
    havePicture_ = true;
    Service();
  }

  bool PollKeystroke() override {
    if (closed_) return false;
    Service();
    int waiting = 0;
    return ioctl(inputFd_, FIONREAD, &waiting) == 0 && waiting > 0;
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
    return {size.ws_col, size.ws_row};
  }

  // Redraws after a resize or resume, and hands the newest picture to the writer once it is idle.
  void Service() {
    if (modes_.TakeRedrawRequest()) {
      screen_.Reset(Size());
      newestShown_ = !havePicture_;
    }
    if (newestShown_ || writerBusy_.load()) return;
    encoded_.clear();
    EncodeFrame(newest_, style_, screen_, encoded_);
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

  int inputFd_;
  bool ownsInput_;
  int outputFd_;
  CellStyle style_;
  TerminalModes modes_;
  ScreenState screen_;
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

ColorMode ChooseColorMode(ColorChoice choice, const char* colorterm) {
  if (choice == ColorChoice::TrueColor) return ColorMode::TrueColor;
  if (choice == ColorChoice::Palette256) return ColorMode::Palette256;
  const bool trueColor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  return trueColor ? ColorMode::TrueColor : ColorMode::Palette256;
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
  const CellStyle style{ChooseColorMode(colors, std::getenv("COLORTERM")), LocaleIsUtf8()};
  return std::make_unique<TerminalBackend>(inputFd, !inputIsTerminal, outputFd, style);
}
