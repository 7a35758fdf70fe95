// Standard error kept quiet while a window's libraries start.
#pragma once

// While it lives, standard error goes to /dev/null: libdecor, which Wayland windows use,
// prints there when it finds no decoration plugin, which would garble a terminal.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;  // the real standard error, -1 when it could not be kept
};
