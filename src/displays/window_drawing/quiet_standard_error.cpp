/*
 * Points the standard error descriptor itself at /dev/null and back again, so what C libraries
 * write is silenced too.
 */
#include "displays/window_drawing/quiet_standard_error.h"

#include <fcntl.h>
#include <unistd.h>

QuietStandardError::QuietStandardError() : saved_(dup(STDERR_FILENO)) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}
