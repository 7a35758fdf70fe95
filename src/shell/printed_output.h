// What --help and --version print must reach standard output, as the closing line must.
#pragma once

#include <string>

// Flushes standard output; 0 when all that was printed on it was written (or its terminal hung
// up: EIO, no one is there to read it), else 1 after "NAME: write error: REASON" on standard error.
int EndAfterPrinting(const std::string& programName);
