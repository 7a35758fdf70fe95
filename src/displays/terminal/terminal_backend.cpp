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
#include <limits>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "displays/terminal/escape_sequences.h"
#include "displays/terminal/link_pacing.h"
#include "displays/terminal/palette_query.h"
#include "displays/terminal/terminal_input.h"
#include "displays/terminal/terminal_modes.h"
#include "displays/terminal/terminal_pixels.h"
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
// has gone out, so frames never queue. The writer sends a frame in slices, each ended by a
// status request, no further ahead of the terminal's answers than LinkPacing allows.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inputFd, bool ownsInput, int outputFd, int restoreFlags, ColourChoice colours, PixelChoice pixels)
      : inputFd_(inputFd), ownsInput_(ownsInput), outputFd_(outputFd), restoreFlags_(restoreFlags),
        colours_(colours), modes_(inputFd, outputFd), pixels_(kScreenPixels) {
    // Asked with drawing mode on, so the answers are neither echoed nor line-buffered; what
    // images the terminal draws in the same round trip as its palette where both are asked.
    const bool asked = AskForPalette(colours, std::getenv("TERM"), std::getenv("TMUX"));
    const bool askGraphics = AskForGraphics(pixels, std::getenv("TERM"), std::getenv("TMUX"));
    if (asked) ReadPaletteReplies(askGraphics ? GraphicsQuery() : std::string());
    if (askGraphics && !asked) ReadReplies(GraphicsQuery() + "\x1b[c", graphicsAnswers_);
    const PaletteReplies& graphics = asked ? replies_ : graphicsAnswers_;
    const PixelMode pixelMode = ChoosePixelMode(pixels, askGraphics && graphics.Complete(), graphics);
    if (pixelMode != PixelMode::Off) pixelFrames_ = std::make_unique<PixelFrames>(pixelMode, SixelTerminalOf(graphics));
    // Auto's images step down to the cells auto would have chosen without them.
    stepsDown_ = pixels == PixelChoice::Auto && pixelFrames_;
    bool paletteTakes = asked && replies_.Complete() && replies_.Answered() == kPaletteEntries;
    if (paletteTakes && colours == ColourChoice::Auto && (!pixelFrames_ || stepsDown_)) {
      // Some terminals answer the query but ignore every set: try one before choosing. Under
      // images the palette stays the user's until a step down.
      const PaletteProbe probe(replies_);
      ReadReplies(probe.Bytes(), probeAnswers_);
      paletteTakes = probe.Applied(probeAnswers_);
      if (!paletteTakes || pixelFrames_) WriteBy(PaletteRestore(replies_), clock::now() + kReplyTimeout);
    }
    // Without the pixels in TIOCGWINSZ, the cells' shape from CSI 14 t (not after a query
    // that timed out: the link is too slow for another wait).
    const CellGrid grid = Size();
    if (grid.pixelWidth == 0 && !(asked && !replies_.Complete())) {
      ReadReplies(PixelSizeQuery(), sizeAnswers_);
      if (sizeAnswers_.TextAreaWidth() > 0) {
        cellsAsked_ = {grid.columns, grid.rows, sizeAnswers_.TextAreaWidth(), sizeAnswers_.TextAreaHeight()};
      }
    }
    input_.AnswersGoTo(replies_);
    style_ = {ChooseColourMode(colours, std::getenv("COLORTERM"), TerminfoColours(ReadTerminfoEntry(std::getenv("TERM"))),
                              paletteTakes),
              LocaleIsUtf8()};
    if (pixelFrames_) {
      // Set once for the whole run: with the user's palette too where a step down may set it.
      const bool palette = stepsDown_ && style_.colours == ColourMode::Indexed;
      modes_.SetPaletteRestore(pixelFrames_->RestoreBytes() + (palette ? PaletteRestore(replies_) : std::string()));
      pixelFrames_->Reset(Size());
    } else if (style_.colours == ColourMode::Indexed) {
      modes_.SetPaletteRestore(PaletteRestore(replies_));
    }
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
    if (stepsDown_ && pixelFrames_) keepingUp_.Presented(clock::now());
    SendNewestPicture();
  }

  bool PollKeystroke() override {
    if (closed_) return false;
    SendNewestPicture();
    std::lock_guard lock(inputMutex_);
    ReadInput();
    return input_.KeyPressed();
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
    ReadOwedAnswers();
    modes_.Restore();
    if (restoreFlags_ >= 0) fcntl(outputFd_, F_SETFL, restoreFlags_);
    close(outputFd_);
    if (ownsInput_) close(inputFd_);
  }

 private:
  // The grid now, its pixels mended where the terminal kept reporting a size it left.
  CellGrid Size() {
    const CellGrid reported = ReportedSize();
    const CellGrid grid = WithStalePixelsMended(reported, lastReported_, lastGrid_);
    lastReported_ = reported;
    lastGrid_ = grid;
    return grid;
  }

  CellGrid ReportedSize() const {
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

  // What reading the answers to a query saw: when it was sent, when the first answer came
  // and how many bytes came.
  struct Answered {
    std::chrono::steady_clock::time_point sent, first;
    size_t bytes = 0;
  };

  // Sends a query that ends in DA1 and reads the answers into replies until the DA1 reply or
  // the timeout; input that is no answer counts as a keystroke.
  Answered ReadReplies(const std::string& query, PaletteReplies& replies) {
    Answered answered{clock::now(), {}, 0};
    const auto deadline = answered.sent + kReplyTimeout;
    input_.AnswersGoTo(replies);
    if (!WriteBy(query, deadline)) return answered;
    while (!replies.Complete()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      pollfd ready{inputFd_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) == 0) break;
      char bytes[4096];
      const ssize_t n = read(inputFd_, bytes, sizeof bytes);
      if (n > 0) {
        const auto now = clock::now();
        if (answered.bytes == 0) answered.first = now;
        answered.bytes += static_cast<size_t>(n);
        input_.Feed({bytes, static_cast<size_t>(n)}, now);
      } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
        break;
      }
    }
    return answered;
  }

  // Sends the palette query after `before` and reads their answers, which also give the link's
  // first measure.
  void ReadPaletteReplies(const std::string& before) {
    const Answered answered = ReadReplies(before + PaletteQuery(), replies_);
    // The answers measure the link: the round trip to the first, and the rate of the rest.
    const auto now = clock::now();
    if (!replies_.Complete()) {
      pacing_.UnpacedUntilAnswered();
    } else {
      const double roundTrip = std::chrono::duration<double>(answered.first - answered.sent).count();
      const double spread = std::max(0.001, std::chrono::duration<double>(now - answered.first).count());
      pacing_.Seed(roundTrip, static_cast<double>(answered.bytes) / spread, now);
    }
  }

  // Reads what input there is without blocking, and hands the status answers to the pacing.
  // With inputMutex_ held, so that the two threads' reads are taken in order.
  void ReadInput() {
    int waiting = 0;
    while (ioctl(inputFd_, FIONREAD, &waiting) == 0 && waiting > 0) {
      char bytes[4096];
      const ssize_t n = read(inputFd_, bytes, std::min(sizeof bytes, static_cast<size_t>(waiting)));
      if (n <= 0) break;
      input_.Feed({bytes, static_cast<size_t>(n)}, clock::now());
    }
    const auto now = clock::now();
    input_.Expire(now);
    for (int answers = input_.TakeStatusAnswers(); answers > 0; --answers) {
      if (pacing_.Answered(now) && owed_ > 0) Owe(-1);
    }
    // A terminal that does not answer owes nothing: leaving drawing mode need not wait.
    if (owed_ > 0 && !pacing_.Paced(now)) Owe(-owed_);
  }

  // The answers owed, as told to the modes (with inputMutex_ held).
  void Owe(int change) {
    owed_ += change;
    modes_.AnswersOwed(change);
  }

  // Before the terminal is handed back: the answers still owed are read (a few round trips at
  // most), so that none reaches the shell.
  void ReadOwedAnswers() {
    const auto deadline = clock::now() + kOwedAnswers;
    std::unique_lock lock(inputMutex_);
    while (true) {
      ReadInput();
      const auto now = clock::now();
      if (pacing_.Unanswered() == 0 || !pacing_.Paced(now) || now > deadline) return;
      lock.unlock();
      pollfd ready{inputFd_, POLLIN, 0};
      poll(&ready, 1, 5);
      lock.lock();
    }
  }

  // Hands the newest picture, encoded, to the writer once it is idle; after a resize or resume,
  // drawn afresh in full.
  void SendNewestPicture() {
    bool redraw = modes_.TakeRedrawRequest();
    // A link too slow for 24-bit frames: auto steps down to 256 colours.
    if (colours_ == ColourChoice::Auto && style_.colours == ColourMode::Rgb24 && slowFrame_.load()) {
      style_.colours = ColourMode::Palette256;
      redraw = true;
    }
    if (redraw) {
      shadow_.Reset(Size());
      if (pixelFrames_) pixelFrames_->Reset(Size());
      keepingUp_.Redrawing();
      newestShown_ = !havePicture_;
    }
    if (newestShown_ || writerBusy_.load()) return;
    encoded_.clear();
    if (stepsDown_ && pixelFrames_ && !keepingUp_.KeepingUp()) {
      // The link does not carry the images at the effect's pace: the cells from now on, for good.
      encoded_ = pixelFrames_->StepDownBytes();
      pixelFrames_.reset();
      shadow_.Reset(Size());
      HandToWriter();
      return;
    }
    if (pixelFrames_) {
      pixelFrames_->Encode(newest_, encoded_);
      if (stepsDown_) keepingUp_.Taken(clock::now());
    } else {
      EncodeFrame(newest_, style_, shadow_, encoded_);
    }
    newestShown_ = true;
    if (encoded_.empty()) return;
    HandToWriter();
  }

  // Hands encoded_ to the idle writer.
  void HandToWriter() {
    {
      std::lock_guard lock(mutex_);
      std::swap(frame_, encoded_);
      frameReady_ = true;
      writerBusy_.store(true);
    }
    wake_.notify_one();
  }

  // The writer thread: each frame in slices under the pacing's bound, waiting for a terminal
  // that is behind and giving up on one that is gone; Close stops it within a few milliseconds.
  void WriteFrames() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || frameReady_; });
      if (stopping_) return;
      frameReady_ = false;
      lock.unlock();
      const auto start = clock::now();
      const bool paced = WriteFrame();
      slowFrame_.store(paced && clock::now() - start > kSlowFrame);
      lock.lock();
      writerBusy_.store(false);
    }
  }

  // Writes frame_ in slices, each ended by a status request, while the bytes in flight stay
  // under the bound. A frame begun before a Ctrl-Z is dropped: the resume redraws. Returns
  // whether the whole of it was paced.
  bool WriteFrame() {
    const unsigned session = modes_.DrawingSession();
    if (session != pacedSession_) {
      // Drawing mode was left meanwhile, which read the answers owed.
      std::lock_guard lock(inputMutex_);
      pacing_.ForgetRequests();
      owed_ = 0;
      pacedSession_ = session;
    }
    bool paced = true;
    // The cells' frames are synchronized updates; the images' are not.
    const bool synchronized = frame_.starts_with(cell_encoding::kBeginFrame);
    {
      std::lock_guard lock(inputMutex_);
      pacing_.SetLeastBound(synchronized ? LinkPacing::kLeastBound : LinkPacing::kLeastImageBound);
    }
    std::string slice;
    for (size_t written = 0; written < frame_.size() && !Stopping();) {
      size_t room, want, bound;
      bool request;
      double rate, roundTrip;
      {
        std::lock_guard lock(inputMutex_);
        ReadInput();
        const auto now = clock::now();
        room = pacing_.Room(now);
        want = room == std::numeric_limits<size_t>::max() ? frame_.size() - written
                                                           : std::min(frame_.size() - written, pacing_.Bound() / 4);
        bound = pacing_.Bound();
        request = pacing_.WantsRequest(now);
        rate = pacing_.Rate();
        roundTrip = pacing_.RoundTrip();
      }
      paced = paced && room != std::numeric_limits<size_t>::max();
      if (room < want + kStatusRequest.size()) {
        pollfd ready{inputFd_, POLLIN, 0};
        poll(&ready, 1, 5);  // an answer, or the other thread read it
        continue;
      }
      const size_t end = SliceEnd(frame_, written, written + want);
      // A sequence longer than the slice (an image, a chunk of kitty's) that the bound holds
      // goes out whole with its request, so the answers keep the link full (the bytes in
      // flight then pass the bound by less than the sequence); only one longer than the bound
      // is sent by the clock.
      const bool fits = room == std::numeric_limits<size_t>::max() || end - written <= bound;
      MakeSlice(frame_, written, end, request, answersWaitForUpdate_, slice);
      if (!modes_.BeginWrite()) return paced;  // suspended: the resume redraws
      if (modes_.DrawingSession() != session) {
        modes_.EndWrite();
        return paced;
      }
      modes_.SetFrameOpen(synchronized);
      // An image longer than the bound (sixel's) goes out at the rate the link carries, so that
      // a key is not held up behind all of it.
      // Pieces of a quarter of the bound, but of the cells' least bound where the images' one
      // holds: larger pieces would go out faster than a slow link carries, the wait for each
      // being at most a round trip.
      const size_t piece = bound > LinkPacing::kLeastImageBound ? want : LinkPacing::kLeastBound / 4;
      size_t sent = 0;
      const bool whole = !synchronized && !fits ? WriteAtRate(slice, piece, rate, roundTrip + 0.01) : WriteAll(slice, &sent);
      if (whole && end == frame_.size()) modes_.SetFrameOpen(false);
      // A slice cut short leaves the update open as the bytes that went out say (a slice
      // between two slices of a frame ends it before its request and starts it again after).
      if (!whole && synchronized) modes_.SetFrameOpen(UpdateOpenAfter(std::string_view(slice).substr(0, sent), written > 0));
      modes_.EndWrite();
      if (!whole) return paced;
      {
        std::lock_guard lock(inputMutex_);
        pacing_.Sent(slice.size(), request, clock::now());
        if (request && room != std::numeric_limits<size_t>::max()) Owe(1);
      }
      written = end;
    }
    return paced;
  }

  // Writes all of the bytes, waiting for room in a terminal that is behind; false when the
  // terminal is gone or Close stops the writer first. `sent`, when given, gets how many went out.
  bool WriteAll(const std::string& bytes, size_t* sent = nullptr) {
    for (size_t written = 0; written < bytes.size();) {
      if (Stopping()) return false;
      pollfd ready{outputFd_, POLLOUT, 0};
      const ssize_t n = write(outputFd_, bytes.data() + written, bytes.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        if (sent != nullptr) *sent = written;
        // A short write filled the terminal's buffer: wait for room instead of an EAGAIN.
        if (written < bytes.size()) poll(&ready, 1, 10);
      } else if (n < 0 && errno == EAGAIN) {
        poll(&ready, 1, 10);
      } else if (!(n < 0 && errno == EINTR)) {
        return false;
      }
    }
    return true;
  }

  // Writes the bytes in pieces of `piece`, each after the time the link takes to carry the one
  // before at `rate` bytes a second, at most `longestWait` seconds (the rate measured may be
  // low); false when the terminal is gone or Close stops the writer.
  // Stopped midway, the sequence is ended by ST: a multiplexer that keeps a DCS's bytes until
  // its ST (tmux) would otherwise swallow the CAN and all that follows.
  bool WriteAtRate(const std::string& bytes, size_t piece, double rate, double longestWait) {
    for (size_t written = 0; written < bytes.size();) {
      const size_t n = std::min(piece, bytes.size() - written);
      if (!WriteAll(bytes.substr(written, n))) return EndCutSequence();
      written += n;
      if (written == bytes.size() || rate <= 0) continue;
      const auto carried = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(std::min(n / rate, longestWait)));
      while (clock::now() < carried) {
        if (Stopping()) return EndCutSequence();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return true;
  }
  // Writes ST at once, whether or not Close is stopping the writer; false.
  bool EndCutSequence() {
    static constexpr char kStringTerminator[] = "\x1b\\";
    for (int tries = 0; tries < 100; ++tries) {
      const ssize_t n = write(outputFd_, kStringTerminator, 2);
      if (n == 2 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      pollfd ready{outputFd_, POLLOUT, 0};
      poll(&ready, 1, 10);
    }
    return false;
  }

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  using clock = std::chrono::steady_clock;
  // The terminal's answers to the palette query: a local terminal answers in a few
  // milliseconds; this leaves room for a slow link's round trip.
  static constexpr auto kReplyTimeout = std::chrono::milliseconds(500);
  // The longest wait at the end for the answers still owed.
  static constexpr auto kOwedAnswers = std::chrono::seconds(1);
  // A 24-bit frame that takes longer than this on a paced link makes auto step down.
  static constexpr auto kSlowFrame = std::chrono::milliseconds(500);

  int inputFd_;
  bool ownsInput_;
  int outputFd_;
  int restoreFlags_;  // the output's flags to put back at the end, or -1
  ColourChoice colours_;
  CellStyle style_;
  TerminalModes modes_;
  TerminalShadow shadow_;
  std::vector<uint8_t> pixels_;
  Picture newest_{};
  bool havePicture_ = false;
  bool newestShown_ = true;  // the newest picture is encoded (or there is none)
  std::string encoded_;      // the next frame's bytes, on the effect's thread
  bool closed_ = false;

  // The input, read by both threads, and what the answers tell of the link.
  std::mutex inputMutex_;
  PaletteReplies replies_;
  PaletteReplies probeAnswers_;  // the answers to PaletteProbe
  PaletteReplies sizeAnswers_;   // the answers to PixelSizeQuery
  PaletteReplies graphicsAnswers_;  // the answers to GraphicsQuery, when asked on its own
  std::unique_ptr<PixelFrames> pixelFrames_;  // the pixel mode's frames; null: cells (the effect's thread's)
  bool stepsDown_ = false;                    // auto chose the images: the cells when they fall behind
  ImagesKeepingUp keepingUp_;
  CellGrid cellsAsked_;          // the grid and its pixels as CSI 14 t gave them
  CellGrid lastReported_, lastGrid_;  // Size's last reading and its answer
  const bool answersWaitForUpdate_ = AnswersWaitForUpdateEnd(std::getenv("TERM"));
  TerminalInput input_{replies_};
  LinkPacing pacing_;
  std::atomic<bool> slowFrame_{false};  // the last frame took longer than kSlowFrame, paced
  unsigned pacedSession_ = 1;           // the drawing session the requests were sent in
  int owed_ = 0;                        // answers owed to paced requests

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

ColourMode ChooseColourMode(ColourChoice choice, const char* colorterm, int terminfoColours, bool paletteTakes) {
  if (choice == ColourChoice::Rgb24) return ColourMode::Rgb24;
  if (choice == ColourChoice::Palette256) return ColourMode::Palette256;
  if (choice == ColourChoice::Standard16) return ColourMode::Standard16;
  if (choice == ColourChoice::Indexed || paletteTakes) return ColourMode::Indexed;
  // A multiplexer's entry (screen) wins over the COLORTERM it inherited from the outer terminal.
  if (terminfoColours >= 0 && terminfoColours < 256) return ColourMode::Standard16;
  const bool trueColour = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  return trueColour ? ColourMode::Rgb24 : ColourMode::Palette256;
}

bool AskForPalette(ColourChoice choice, const char* term, const char* tmux) {
  if (choice == ColourChoice::Indexed) return true;
  if (choice != ColourChoice::Auto) return false;
  return (tmux == nullptr || *tmux == '\0') && !(term != nullptr && std::strncmp(term, "linux", 5) == 0);
}

std::unique_ptr<Backend> OpenTerminal(ColourChoice colours, PixelChoice pixels, std::string* error) {
  if (!TerminalUsable(std::getenv("TERM"))) {
    *error = "--display=terminal needs standard output to be a terminal, with TERM set and not dumb";
    return nullptr;
  }
  // A descriptor of our own, so that non-blocking writes do not change the shell's: /dev/tty
  // when standard output is the controlling terminal (which a terminal of another user's also
  // allows), else standard output's own, made non-blocking until the end.
  int outputFd = -1, restoreFlags = -1;
  struct stat output {}, controlling {};
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool haveControlling = tty >= 0 && fstat(tty, &controlling) == 0;
  if (haveControlling && fstat(STDOUT_FILENO, &output) == 0 && controlling.st_rdev == output.st_rdev) {
    outputFd = tty;
  } else {
    if (tty >= 0) close(tty);
    outputFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    restoreFlags = outputFd < 0 ? -1 : fcntl(outputFd, F_GETFL);
    if (restoreFlags < 0 || fcntl(outputFd, F_SETFL, restoreFlags | O_NONBLOCK) != 0) {
      *error = std::string("cannot write to the terminal on standard output: ") + std::strerror(errno);
      if (outputFd >= 0) close(outputFd);
      return nullptr;
    }
  }
  // Keys through a non-blocking /dev/tty of our own, which a signal handler may read too without
  // leaving a read blocked; standard input only when it is another terminal than that.
  struct stat input {};
  const bool otherInput = isatty(STDIN_FILENO) &&
                          !(haveControlling && fstat(STDIN_FILENO, &input) == 0 && input.st_rdev == controlling.st_rdev);
  const int inputFd = otherInput ? STDIN_FILENO : open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (inputFd < 0) {
    *error = std::string("cannot read keys from /dev/tty: ") + std::strerror(errno);
    close(outputFd);
    return nullptr;
  }
  return std::make_unique<TerminalBackend>(inputFd, !otherInput, outputFd, restoreFlags, colours, pixels);
}
