// Which signals end the program at once, and so must first remove its temporaries and hand
// back its display.
#pragma once

#include <csignal>

// Whether the default action of signal ends the process (with or without a core dump), a
// handler can catch it, and it is none of the stop signals (SIGINT, SIGTERM, SIGHUP), which
// end the effect's loop instead: the faults, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the
// real-time signals and the rest. Numbers from 1 to NSIG - 1.
inline bool EndsTheProgramAtOnce(int signal) {
  switch (signal) {
    case SIGINT: case SIGTERM: case SIGHUP:                      // stop requests
    case SIGKILL: case SIGSTOP:                                  // never caught
    case SIGTSTP: case SIGTTIN: case SIGTTOU: case SIGCONT:      // stop or continue
    case SIGCHLD: case SIGURG: case SIGWINCH:                    // ignored by default
      return false;
    default:
      return signal > 0 && signal < NSIG;
  }
}
