#include "shell/program.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <iostream>
#include <memory>

#include "numeric/numeric.h"
#include "shell/display_chooser.h"
#include "outputs/output_file.h"
#include "outputs/png_writer.h"
#include "outputs/gif_recorder.h"
#include "shell/printed_output.h"
#include "shell/shell_quote.h"
#include "shell/signals.h"

namespace {

// The test hook for the run-time error path: with VGA_EFFECTS_TEST_OVERFLOW=N in the
// environment, the Nth picture shown stores an out-of-range Real6, as an effect would.
class OverflowAfterPictures final : public ForwardingBackend {
 public:
  OverflowAfterPictures(Backend& next, long pictures) : ForwardingBackend(next), left_(pictures) {}
  void Present(const Picture& picture) override {
    ForwardingBackend::Present(picture);
    if (--left_ == 0) Real6{ExtendedConstant(16383 + 200, uint64_t{1} << 63)};  // 2^200
  }

 private:
  long left_;
};

// Writes the closing line; 0, or the error when it could not be written (a terminal that
// hung up, EIO, changes nothing).
int PrintClosingLine(const std::string& text, bool toStandardError) {
  std::FILE* stream = toStandardError ? stderr : stdout;
  errno = 0;
  const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fputc('\n', stream) != EOF;
  if (std::fflush(stream) == 0 && written) return 0;
  const int error = errno != 0 ? errno : EIO;
  return error == EIO ? 0 : error;
}

// The test hook for start-up: with VGA_EFFECTS_TEST_RAISE=STAGE:SIGNAL in the environment
// (SIGNAL one of INT, TERM, HUP), the signal is raised when start-up reaches that stage.
void RaiseForTest(const char* stage) {
  const char* hook = std::getenv("VGA_EFFECTS_TEST_RAISE");
  if (hook == nullptr) return;
  const std::string wanted = hook;
  const auto colon = wanted.find(':');
  if (colon == std::string::npos || wanted.substr(0, colon) != stage) return;
  const std::string name = wanted.substr(colon + 1);
  for (const auto& [signalName, signal] : {std::pair{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}}) {
    if (name == signalName) std::raise(signal);
  }
}

// What is wrong with the outputs as named, as bad input, or empty: an output on standard
// error (which carries the messages), two on standard output, or one file named twice (the
// null device aside).
std::string OutputsConflict(const std::string& screenshot, const std::string& record) {
  for (const auto& [flag, path] : {std::pair{"--screenshot", &screenshot}, std::pair{"--record", &record}}) {
    if (!path->empty() && DescriptorNamed(*path) == 2) {
      return std::string(flag) + ": " + QuotedIfNeeded(*path) + " is standard error, which carries the messages";
    }
  }
  if (screenshot.empty() || record.empty()) return "";
  if (DescriptorNamed(screenshot) == 1 && DescriptorNamed(record) == 1) {
    return "--screenshot and --record cannot both write to standard output";
  }
  if (!SameOutput(screenshot, record) || IsNullDevice(screenshot)) return "";
  return "--screenshot and --record name the same file; give two";
}

// Ends the effect's loop on a stop signal, and as soon as an output has failed, as
// `yes | head` ends.
class StopOrFailedOutput final : public StopRequest {
 public:
  StopOrFailedOutput(const StopSignals& signals, const OutputFile* screenshot, const OutputFile* recording)
      : signals_(signals), screenshot_(screenshot), recording_(recording) {}
  bool Requested() const override {
    return signals_.Requested() || (screenshot_ != nullptr && screenshot_->Failed()) ||
           (recording_ != nullptr && recording_->Failed());
  }

 private:
  const StopSignals& signals_;
  const OutputFile* screenshot_;
  const OutputFile* recording_;
};

}  // namespace

int RunProgram(const ProgramInfo& program, int argc, const char* const* argv, const Effect& effect) {
  // First of all, so that a stop signal at any later moment ends the program as the exit
  // table says, with no temporary left.
  StopSignals signals;
  RaiseForTest("start");
  StartNumericEnvironment();
  const auto parsed = ParseCommandLine(program, argc, argv, std::cout, std::cerr);
  if (const int* exitCode = std::get_if<int>(&parsed)) {
    return *exitCode != 0 ? *exitCode : EndAfterPrinting(program.name);
  }
  Options options = std::get<Options>(parsed);
  if (const std::string conflict = OutputsConflict(options.screenshot, options.record); !conflict.empty()) {
    std::cerr << UsageErrorLine(program, conflict);
    return 2;
  }
  RaiseForTest("options");

  const auto fail = [&](const std::string& what, int exitCode = 1) {
    std::cerr << program.name << ": " << what << '\n';
    return exitCode;
  };
  const auto stopRequested = [&signals] { return signals.Requested(); };
  std::unique_ptr<OutputFile> screenshot, recording;
  for (auto [path, file] : {std::pair{&options.screenshot, &screenshot}, std::pair{&options.record, &recording}}) {
    if (path->empty() || signals.Requested()) continue;
    std::string reason;
    *file = OutputFile::Open(*path, &reason, stopRequested);
    if (*file == nullptr && !signals.Requested()) return fail(QuotedIfNeeded(*path) + ": " + reason);
  }
  RaiseForTest("outputs");

  // Stopped before anything was shown: the effect runs headless to its first check and
  // signs off, and no output is kept, since nothing was shown.
  if (signals.Requested()) {
    screenshot.reset();
    recording.reset();
    options.display.kind = DisplayKind::Headless;
  }
  std::string reason;
  const std::unique_ptr<Backend> opened = OpenBackend(options.display, program.name, &reason);
  if (opened == nullptr) return fail(reason);
  RaiseForTest("display");
  RealClock realClock;
  SimulatedClock simulatedClock;
  Clock& clock = options.display.kind == DisplayKind::Headless ? static_cast<Clock&>(simulatedClock) : realClock;
  for (OutputFile* file : {screenshot.get(), recording.get()}) {
    if (file != nullptr) file->WaitForReader(options.display.kind == DisplayKind::Headless);
  }
  std::optional<GifRecorder> recorder;
  std::optional<RecordingTee> tee;
  if (recording != nullptr) tee.emplace(*opened, recorder.emplace(*recording));
  Backend* backend = tee ? static_cast<Backend*>(&*tee) : opened.get();
  std::optional<OverflowAfterPictures> overflowHook;
  if (const char* pictures = std::getenv("VGA_EFFECTS_TEST_OVERFLOW")) backend = &overflowHook.emplace(*backend, std::atol(pictures));
  const StopOrFailedOutput stop(signals, screenshot.get(), recording.get());
  RefreshLoop loop(clock, *backend, {options.steps, program.PassesPerSecond(options)}, &stop);
  Vga vga(loop);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> lateLog(nullptr, std::fclose);
  if (const char* path = std::getenv("VGA_EFFECTS_TEST_LATE_LOG")) {
    lateLog.reset(std::fopen(path, "w"));
    if (std::FILE* log = lateLog.get()) {
      loop.OnLate([log](Ticks due, Ticks now) {
        std::fprintf(log, "late: due at tick %lld, clock at tick %lld\n", static_cast<long long>(due),
                     static_cast<long long>(now));
        std::fflush(log);
      });
    }
  }

  try {
    effect(vga, options);
  } catch (const SignedOff& end) {
    // The outputs hold the adapter as it is now; the display is handed back before they are
    // written, so that a second Ctrl-C during a slow write (exit 130) leaves it restored.
    const Ticks signOffTime = loop.ScheduleTime();
    const std::vector<uint8_t> png = screenshot != nullptr ? EncodePng(vga.CurrentPicture()) : std::vector<uint8_t>{};
    vga.SetVideoMode(kTextMode);
    signals.SigningOff();
    if (screenshot != nullptr) {
      screenshot->Write(png);
      screenshot->Commit();
    }
    if (recorder) recorder->Finish(signOffTime);
    const bool toStandardOutput = (screenshot != nullptr && screenshot->IsStandardOutput()) ||
                                  (recording != nullptr && recording->IsStandardOutput());
    int exitCode = 0;
    if (const int error = PrintClosingLine(end.text, toStandardOutput); error != 0) {
      exitCode = fail(std::string("write error: ") + std::strerror(error));
    }
    for (const auto* file : {screenshot.get(), recording.get()}) {
      if (file == nullptr || file->Error().empty()) continue;
      exitCode = fail(QuotedIfNeeded(file->Path()) + ": " + file->Error());
    }
    return exitCode;
  } catch (const Real6Overflow& overflow) {
    opened->Close();
    return fail(overflow.what(), 205);
  }
  return 0;
}
