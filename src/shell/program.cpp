#include "shell/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "numeric/numeric.h"
#include "outputs/output_file.h"
#include "outputs/png_writer.h"
#include "outputs/open_recorder.h"
#include "shell/display_chooser.h"
#include "shell/options.h"
#include "shell/printed_output.h"
#include "process/shell_quote.h"
#include "shell/signals.h"
#include "shell/test_hooks.h"

namespace {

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

// The files the run writes, each null when not asked for.
struct Outputs {
  std::unique_ptr<OutputFile> screenshot, recording;

  bool ToStandardOutput() const {
    return (screenshot != nullptr && screenshot->IsStandardOutput()) ||
           (recording != nullptr && recording->IsStandardOutput());
  }
};

// Ends the effect's loop on a stop signal, and as soon as an output has failed, as
// `yes | head` ends.
class StopOrFailedOutput final : public StopRequest {
 public:
  StopOrFailedOutput(const StopSignals& signals, const Outputs& outputs) : signals_(signals), outputs_(outputs) {}
  bool Requested() const override {
    return signals_.Requested() || (outputs_.screenshot != nullptr && outputs_.screenshot->Failed()) ||
           (outputs_.recording != nullptr && outputs_.recording->Failed());
  }

 private:
  const StopSignals& signals_;
  const Outputs& outputs_;
};

// Reports what ended the run as "NAME: WHAT" on standard error and returns exitCode.
int Fail(const ProgramInfo& program, const std::string& what, int exitCode = 1) {
  std::cerr << program.name << ": " << what << '\n';
  return exitCode;
}

// The options, or the exit code when the command line ends the program.
std::variant<Options, int> ReadCommandLine(const ProgramInfo& program, int argc, const char* const* argv) {
  auto parsed = ParseCommandLine(program, argc, argv, std::cout, std::cerr);
  // --help and --version end here, once what they printed is known to be written.
  if (const int* exitCode = std::get_if<int>(&parsed); exitCode != nullptr && *exitCode == 0) {
    return EndAfterPrinting(program.name);
  }
  if (const Options* options = std::get_if<Options>(&parsed)) {
    if (const std::string conflict = OutputsConflict(options->screenshot, options->record); !conflict.empty()) {
      std::cerr << UsageErrorLine(program, conflict);
      return 2;
    }
  }
  return parsed;
}

// Opens the outputs the options name, unless a stop signal came first; the reason when one
// cannot be written.
std::optional<std::string> OpenOutputs(const Options& options, const StopSignals& signals, Outputs& outputs) {
  const auto stopRequested = [&signals] { return signals.Requested(); };
  for (auto [path, file] : {std::pair{&options.screenshot, &outputs.screenshot}, std::pair{&options.record, &outputs.recording}}) {
    if (path->empty() || signals.Requested()) continue;
    std::string reason;
    *file = OutputFile::Open(*path, &reason, stopRequested);
    if (*file == nullptr && !signals.Requested()) return QuotedIfNeeded(*path) + ": " + reason;
  }
  return std::nullopt;
}

// The sign-off: the outputs hold the adapter as it is now; the display is handed back before
// they are written, so that a second Ctrl-C during a slow write (exit 130) leaves it restored.
int SignOff(const ProgramInfo& program, const Options& options, const SignedOff& end, Adapter& adapter,
            StopSignals& signals, Outputs& outputs, Recorder* recorder) {
  const Ticks signOffTime = adapter.loop.ScheduleTime();
  const std::vector<uint8_t> png =
      outputs.screenshot != nullptr ? EncodePng(adapter.vga.CurrentPicture()) : std::vector<uint8_t>{};
  adapter.vga.SetVideoMode(kTextMode);
  signals.SigningOff();
  if (outputs.screenshot != nullptr) {
    outputs.screenshot->Write(png);
    outputs.screenshot->Commit();
  }
  const bool recorded = recorder == nullptr || recorder->Finish(signOffTime);
  int exitCode = 0;
  if (const int error = PrintClosingLine(end.text, outputs.ToStandardOutput()); error != 0) {
    exitCode = Fail(program, std::string("write error: ") + std::strerror(error));
  }
  for (const auto* file : {outputs.screenshot.get(), outputs.recording.get()}) {
    if (file == nullptr || file->Error().empty()) continue;
    exitCode = Fail(program, QuotedIfNeeded(file->Path()) + ": " + file->Error());
  }
  if (!recorded && options.recordSkip > 0 && outputs.recording->Error().empty()) {
    exitCode = Fail(program, QuotedIfNeeded(outputs.recording->Path()) + ": not written: no frame to record");
  }
  return exitCode;
}

}  // namespace

int RunProgram(const Program& program, int argc, const char* const* argv) {
  const ProgramInfo& info = program.info;
  // First of all, so that a stop signal at any later moment ends the program as the exit
  // table says, with no temporary left.
  StopSignals signals;
  RaiseForTest("start");
  StartNumericEnvironment();
  auto parsed = ReadCommandLine(info, argc, argv);
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  Options& options = std::get<Options>(parsed);
  RaiseForTest("options");
  Outputs outputs;
  if (const auto failure = OpenOutputs(options, signals, outputs)) return Fail(info, *failure);
  RaiseForTest("outputs");

  // Stopped before anything was shown: the effect runs headless to its first check and
  // signs off, and no output is kept, since nothing was shown.
  if (signals.Requested()) {
    outputs = {};
    options.display.kind = DisplayKind::Headless;
  }
  bool headless = options.display.kind == DisplayKind::Headless;
  std::unique_ptr<Recorder> recorder;
  if (outputs.recording != nullptr) {
    std::string why;
    recorder = OpenRecorder(RecordingFormatOf(options.record), options.recordScale, options.recordSkip,
                            *outputs.recording, &why);
    if (recorder == nullptr) return Fail(info, options.record + ": " + why);
  }
  std::string reason;
  std::unique_ptr<Backend> opened = OpenBackend(options.display, info.name, signals, &reason);
  // Stopped while the display was being opened: as stopped before, nothing was shown or is kept.
  if (opened == nullptr && signals.Requested()) {
    recorder.reset();
    outputs = {};
    options.display.kind = DisplayKind::Headless;
    headless = true;
    opened = OpenBackend(options.display, info.name, signals, &reason);
  }
  if (opened == nullptr) return Fail(info, reason);
  RaiseForTest("display");
  RealClock realClock;
  SimulatedClock simulatedClock;
  for (OutputFile* file : {outputs.screenshot.get(), outputs.recording.get()}) {
    if (file != nullptr) file->WaitForReader(headless);
  }
  std::optional<RecordingTee> tee;
  if (recorder != nullptr) tee.emplace(*opened, *recorder);
  RunHooks hooks;
  Backend& backend = hooks.AroundDisplay(tee ? static_cast<Backend&>(*tee) : *opened);
  const StopOrFailedOutput stop(signals, outputs);
  Adapter adapter(headless ? static_cast<Clock&>(simulatedClock) : realClock, backend,
                  {options.steps, info.PassesPerSecond(options)}, &stop);
  hooks.LogLateDeadlines(adapter.loop);

  try {
    program.run(adapter.vga, options);
  } catch (const SignedOff& end) {
    return SignOff(info, options, end, adapter, signals, outputs, recorder.get());
  } catch (const Real6Overflow& overflow) {
    opened->Close();
    return Fail(info, overflow.what(), 205);
  }
  return 0;
}
