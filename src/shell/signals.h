// SIGINT, SIGTERM and SIGHUP as a request to end the effect's loop; every other signal that
// ends the process removes the temporaries first.
#pragma once

#include "adapter/stop_request.h"

// Installs the handlers for the rest of the process (signal dispositions are process-wide, so
// there is one of these, made first in RunProgram). SIGPIPE and SIGXFSZ are ignored. The
// other signals that end the process at once (EndsTheProgramAtOnce) still do, by that same
// signal, so the parent sees it, once the temporaries are removed.
class StopSignals final : public StopRequest {
 public:
  StopSignals();
  bool Requested() const override;
  // From now on a SIGINT ends the process at once with exit code 130, removing the temporaries.
  void SigningOff();
};
