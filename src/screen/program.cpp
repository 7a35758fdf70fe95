/*
 * Runs one effect from command line to exit code. The outputs are opened before the display, so a
 * bad path is reported while the screen is still untouched. Pictures from Vga pass through a chain
 * of backends: the optional overflow hook, the optional recording tee, then the display. An effect
 * signs off by throwing SignedOff, whose handler completes the outputs; a Real6Overflow ends the
 * run with 205 instead.
 */
#include "screen/program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <iostream>
#include <memory>

#include "numeric/numeric.h"
#include "screen/displays.h"
#include "screen/output_file.h"
#include "screen/png_writer.h"
#include "screen/recording/gif_recorder.h"
#include "screen/signals.h"

namespace {

// The test hook for the run-time error path: with VGA_EFFECTS_TEST_OVERFLOW=N in the
// environment, the Nth picture shown stores an out-of-range Real6, as an effect would.
class OverflowAfterPictures final : public Backend {
 public:
  OverflowAfterPictures(Backend& display, long pictures) : display_(display), left_(pictures) {}
  void Present(const Picture& picture) override {
    display_.Present(picture);
    // Counted after the picture is passed on: a start of 3 overflows once the third has been
    // presented. A start of 0 steps to -1, so the hook stays idle.
    if (--left_ == 0) Real6{ExtendedConstant(16383 + 200, uint64_t{1} << 63)};  // 2^200
  }
  bool PollKeystroke() override { return display_.PollKeystroke(); }
  void Close() override { display_.Close(); }
  bool Showing() const override { return display_.Showing(); }

 private:
  Backend& display_;
  long left_;
};

// Writes the closing line; a terminal that is gone changes nothing.
void PrintClosingLine(const std::string& text, bool toStandardError) {
  std::FILE* stream = toStandardError ? stderr : stdout;
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int RunProgram(const ProgramInfo& program, int argc, const char* const* argv, const Effect& effect) {
  StartNumericEnvironment();
  const auto parsed = ParseCommandLine(program, argc, argv, std::cout, std::cerr);
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  const Options& options = std::get<Options>(parsed);

  const auto fail = [&](const std::string& what, int exitCode = 1) {
    std::cerr << program.name << ": " << what << '\n';
    return exitCode;
  };
  std::unique_ptr<OutputFile> screenshot, recording;
  for (auto [path, file] : {std::pair{&options.screenshot, &screenshot}, std::pair{&options.record, &recording}}) {
    if (path->empty()) continue;
    std::string reason;
    *file = OutputFile::Open(*path, &reason);
    // When the second file fails, this return also destroys the first, which removes its
    // temporary.
    if (*file == nullptr) return fail(*path + ": " + reason);
  }

  // Installed before the display opens, so a stop signal from then on sets a flag instead of
  // killing the process with the display still open.
  StopSignals signals;
  std::string reason;
  const std::unique_ptr<Backend> display = OpenDisplay(options, program, &reason);
  if (display == nullptr) return fail(reason);
  RealClock realClock;
  SimulatedClock simulatedClock;
  Clock& clock = options.display == DisplayKind::None ? static_cast<Clock&>(simulatedClock) : realClock;
  // backend may point into these optionals, so they are declared before vga and outlive it.
  std::optional<GifRecorder> recorder;
  std::optional<RecordingTee> tee;
  if (recording != nullptr) tee.emplace(*display, recorder.emplace(*recording));
  Backend* backend = tee ? static_cast<Backend*>(&*tee) : display.get();
  std::optional<OverflowAfterPictures> overflowHook;
  if (const char* pictures = std::getenv("VGA_EFFECTS_TEST_OVERFLOW")) backend = &overflowHook.emplace(*backend, std::atol(pictures));
  const uint32_t passesPerSecond = program.trailsOptions ? options.passesPerSecond : 0;
  Vga vga(clock, *backend, {options.steps, passesPerSecond}, &signals);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> lateLog(nullptr, std::fclose);
  if (const char* path = std::getenv("VGA_EFFECTS_TEST_LATE_LOG")) {
    lateLog.reset(std::fopen(path, "w"));
    if (std::FILE* log = lateLog.get()) {
      vga.OnLate([log](Ticks due, Ticks now) {
        std::fprintf(log, "late: due at tick %lld, clock at tick %lld\n", static_cast<long long>(due),
                     static_cast<long long>(now));
        // Flushed line by line, because the _exit in the signal handler would discard buffered
        // text.
        std::fflush(log);
      });
    }
  }

  try {
    effect(vga, options);
  } catch (const SignedOff& end) {
    // The outputs hold the adapter as it is now; the display is handed back before they are
    // written, so that a second Ctrl-C during a slow write (exit 130) leaves it restored.
    const Ticks signOffTime = vga.ScheduleTime();
    const std::vector<uint8_t> png = screenshot != nullptr ? EncodePng(vga.CurrentPicture()) : std::vector<uint8_t>{};
    vga.SetVideoMode(kTextMode);
    // From here SIGINT exits at once without running destructors, so this must follow the return
    // to text mode.
    signals.SigningOff();
    if (screenshot != nullptr) {
      // The results can be ignored: after a failed Write, Commit renames nothing, and the loop
      // below reports the stored error.
      screenshot->Write(png);
      screenshot->Commit();
    }
    if (recorder) recorder->Finish(signOffTime);
    // With an image going to standard output, the closing line moves to standard error so that it
    // does not end up in the image data.
    const bool toStandardOutput = (screenshot != nullptr && screenshot->IsStandardOutput()) ||
                                  (recording != nullptr && recording->IsStandardOutput());
    PrintClosingLine(end.text, toStandardOutput);
    int exitCode = 0;
    for (const auto* file : {screenshot.get(), recording.get()}) {
      if (file != nullptr && !file->Error().empty()) exitCode = fail(file->Path() + ": " + file->Error());
    }
    return exitCode;
  } catch (const Real6Overflow& overflow) {
    // Closed before the message is printed. Neither output is committed on this path, so a regular
    // file already at either path keeps its old content.
    display->Close();
    return fail(overflow.what(), 205);
  }
  return 0;
}
