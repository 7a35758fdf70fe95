/*
 * Reports a vanished display on standard error and ends the process.
 */
#include "displays/window_drawing/lost_display.h"

#include <unistd.h>

#include "outputs/output_file.h"
#include "process/shell_quote.h"

void EndForLostDisplay(const std::string& programName, const std::string& what) {
  const std::string text = programName + ": " + what + "\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nowhere left to say it.
  }
  // Must come before _exit, which runs no destructors or exit handlers that could still remove
  // them.
  RemoveOutputTemporaries();
  _exit(1);
}

void EndOnLostConnection(const std::string& programName, const std::string& displayName) {
  EndForLostDisplay(programName, "lost the connection to the display " + QuotedIfNeeded(displayName));
}
