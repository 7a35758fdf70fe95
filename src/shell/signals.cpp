#include "shell/signals.h"

#include <csignal>
#include <unistd.h>

#include "outputs/output_file.h"
#include "process/ending_signals.h"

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

// Removes the temporaries, then ends the process by the signal's default action.
void OnEndingSignal(int signal) {
  RemoveOutputTemporaries();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Blocked until the handler returns; then it acts by default. A fault comes again anyway.
  raise(signal);
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  action.sa_handler = OnEndingSignal;
  for (int signal = 1; signal < NSIG; ++signal) {
    // (sigaction refuses the two that the C library keeps for its threads)
    if (EndsTheProgramAtOnce(signal)) sigaction(signal, &action, nullptr);
  }
  // A write to a closed pipe or past the file size limit fails with EPIPE or EFBIG instead,
  // and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StopSignals::Requested() const { return state.stopRequested != 0; }

void StopSignals::SigningOff() { state.signingOff = 1; }
