// The stop request on Windows: Ctrl+C, Ctrl+Break and the console's closing (and the C
// library's SIGINT and SIGTERM, which raise() sends) end the effect's loop; once signing off,
// a Ctrl+C ends the process at once with exit code 130, removing the temporaries.
#include "shell/signals.h"

#include <windows.h>

#include <csignal>

#include "outputs/output_file.h"

namespace {

// Everything the console handler (on a thread of its own) and the signal handler reach; they
// take no context to find it by, so this is global, and it is StopSignals' only state.
struct StopHandlerState {
  volatile LONG stopRequested = 0;
  volatile LONG signingOff = 0;
};
StopHandlerState state;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && state.signingOff) {
    RemoveOutputTemporaries();
    ExitProcess(130);
  }
  state.stopRequested = 1;
  return TRUE;
}

void OnStopSignal(int signal) {
  state.stopRequested = 1;
  std::signal(signal, OnStopSignal);
}

}  // namespace

StopSignals::StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool StopSignals::Requested() const { return state.stopRequested != 0; }

void StopSignals::SigningOff() { state.signingOff = 1; }
