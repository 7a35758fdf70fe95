// The hooks the end-to-end tests reach through the environment (VGA_EFFECTS_TEST_*); in a run
// without those variables each does nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/backend.h"
#include "adapter/refresh_loop.h"

// With VGA_EFFECTS_TEST_RAISE=STAGE:SIGNAL (SIGNAL one of INT, TERM, HUP), raises the signal
// when start-up reaches stage ("start", "options", "outputs", "display").
void RaiseForTest(const char* stage);

// With VGA_EFFECTS_TEST_SAVER_OPTIONS=OPTIONS, those options (split at spaces), which the
// Windows screensaver adds to the ones it runs with; else none.
std::vector<std::string> SaverOptionsForTest();

// With VGA_EFFECTS_TEST_GPU_PATH set, a window of its own takes the GPU path on any OpenGL, a
// software rasteriser's (Xvfb's llvmpipe) too, as it does on a hardware one.
bool GpuPathForcedForTest();

// The hooks of one run, on its display and its loop; they live as long as the run.
class RunHooks {
 public:
  // With VGA_EFFECTS_TEST_OVERFLOW=N, a display in front of backend at whose Nth picture an
  // out-of-range Real6 is stored, as an effect would; else backend itself.
  Backend& AroundDisplay(Backend& backend);
  // With VGA_EFFECTS_TEST_LATE_LOG=FILE, one line in FILE for each deadline the loop was late for.
  void LogLateDeadlines(RefreshLoop& loop);

 private:
  class OverflowAfterPictures;
  std::unique_ptr<Backend> overflow_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> lateLog_{nullptr, std::fclose};
};
