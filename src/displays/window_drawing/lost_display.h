// How a window whose display went away ends the process.
#pragma once

#include <string>

// Writes "PROGRAM: WHAT" as one line on standard error, removes the outputs' temporaries and
// exits with code 1 at once.
[[noreturn]] void EndForLostDisplay(const std::string& programName, const std::string& what);

// Ends the process as a lost display does: "PROGRAM: lost the connection to the display NAME".
[[noreturn]] void EndOnLostConnection(const std::string& programName, const std::string& displayName);
