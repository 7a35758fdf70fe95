// What the programs print on standard output or error must be written: --help and --version,
// the closing line. A terminal that hung up (EIO) has no one left to read it and counts as written.
#pragma once

#include <cstdio>
#include <string>

// Flushes stream after writes that all succeeded (written); 0 when everything reached it, else
// the error that kept it from doing so. errno is 0 before the writes.
int WriteErrorAfter(std::FILE* stream, bool written);

// Writes the closing line and a line break; 0, or the error as WriteErrorAfter gives it.
int PrintClosingLine(const std::string& text, bool toStandardError);

// Flushes standard output; 0 when all that was printed on it was written, else 1 after
// "NAME: write error: REASON" on standard error.
int EndAfterPrinting(const std::string& programName);
