#include "shell/signals.h"

#include <csignal>
#include <unistd.h>

#include "outputs/output_file.h"

namespace {

// Everything the stop handler reaches. A handler has no argument to find it by, so this is
// global, and it is StopSignals' only state: dispositions are process-wide, one of them a process.
struct StopHandlerState {
  volatile sig_atomic_t stopRequested = 0;  // written by the handler, read by the loop
  volatile sig_atomic_t signingOff = 0;     // written by the program, read by the handler
};
StopHandlerState state;

void OnStopSignal(int signal) {
  if (signal == SIGINT && state.signingOff) {
    RemoveOutputTemporaries();
    _exit(130);
  }
  state.stopRequested = 1;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A write to a closed pipe or past the file size limit fails with EPIPE or EFBIG instead,
  // and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StopSignals::Requested() const { return state.stopRequested != 0; }

void StopSignals::SigningOff() { state.signingOff = 1; }
