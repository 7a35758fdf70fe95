#include "screen/program.h"

#include <cstdio>
#include <iostream>

#include "numeric/numeric.h"
#include "screen/displays.h"
#include "screen/output_file.h"
#include "screen/png_writer.h"
#include "screen/signals.h"

namespace {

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
  std::unique_ptr<OutputFile> screenshot;
  if (!options.screenshot.empty()) {
    std::string reason;
    screenshot = OutputFile::Open(options.screenshot, &reason);
    if (screenshot == nullptr) return fail(options.screenshot + ": " + reason);
  }

  StopSignals signals;
  std::string reason;
  const std::unique_ptr<Backend> backend = OpenDisplay(options, program, &reason);
  if (backend == nullptr) return fail(reason);
  RealClock realClock;
  SimulatedClock simulatedClock;
  Clock& clock = options.display == DisplayKind::None ? static_cast<Clock&>(simulatedClock) : realClock;
  const uint32_t passesPerSecond = program.trailsOptions ? options.passesPerSecond : 0;
  Vga vga(clock, *backend, {options.steps, passesPerSecond}, &signals);

  try {
    effect(vga, options);
  } catch (const SignedOff& end) {
    signals.SigningOff();
    if (screenshot != nullptr) {
      screenshot->Write(EncodePng(vga.CurrentPicture()));
      screenshot->Commit();
    }
    vga.SetVideoMode(kTextMode);
    PrintClosingLine(end.text, screenshot != nullptr && screenshot->IsStandardOutput());
    if (screenshot != nullptr && !screenshot->Error().empty()) {
      return fail(screenshot->Path() + ": " + screenshot->Error());
    }
    return 0;
  } catch (const Real6Overflow& overflow) {
    backend->Close();
    return fail(overflow.what(), 205);
  }
  return 0;
}
