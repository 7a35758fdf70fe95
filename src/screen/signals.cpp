#include "screen/signals.h"

#include <csignal>
#include <unistd.h>

#include "screen/output_file.h"

namespace {

// Written only by the handler and read by the loop: the one process-wide state of the layer.
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t signingOff = 0;

void OnStopSignal(int signal) {
  if (signal == SIGINT && signingOff) {
    RemoveOutputTemporaries();
    _exit(130);
  }
  stopRequested = 1;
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

bool StopSignals::Requested() const { return stopRequested != 0; }

void StopSignals::SigningOff() { signingOff = 1; }
