#include "screen/terminal/terminal_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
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

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inputFd, bool ownsInput, int outputFd, CellStyle style)
      : inputFd_(inputFd), ownsInput_(ownsInput), outputFd_(outputFd), style_(style), modes_(inputFd, outputFd),
        pixels_(kScreenPixels) {
    newest_.pixels = pixels_.data();
    screen_.Reset(Size());
  }
  ~TerminalBackend() override { Close(); }

  void Present(const Picture& picture) override {
    if (closed_) return;
    std::memcpy(pixels_.data(), picture.pixels, kScreenPixels);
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

  // Redraws after a resize or resume, writes what the terminal will take now, and draws the
  // newest picture once the last frame has gone out.
  void Service() {
    if (modes_.TakeRedrawRequest()) {
      screen_.Reset(Size());
      newestShown_ = !havePicture_;
    }
    Flush();
    if (written_ < frame_.size() || newestShown_) return;
    frame_.clear();
    written_ = 0;
    EncodeFrame(newest_, style_, screen_, frame_);
    newestShown_ = true;
    Flush();
  }

  // One write loop that stops when the terminal is behind; a terminal that is gone takes nothing more.
  void Flush() {
    while (written_ < frame_.size()) {
      const ssize_t n = write(outputFd_, frame_.data() + written_, frame_.size() - written_);
      if (n > 0) {
        written_ += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) written_ = frame_.size();
        return;
      }
    }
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
  bool newestShown_ = true;  // the newest picture is in frame_ or on the screen
  std::string frame_;        // the bytes of the frame being written
  size_t written_ = 0;
  bool closed_ = false;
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
