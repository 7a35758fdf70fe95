/*
 * Flushes a stream after printing and turns a failed write into an error number, or for standard
 * output into an exit code with a message.
 */
#include "shell/printed_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

int WriteErrorAfter(std::FILE* stream, bool written) {
  if (std::fflush(stream) == 0 && written) return 0;
  const int error = errno != 0 ? errno : EIO;
  return error == EIO ? 0 : error;
}

int PrintClosingLine(const std::string& text, bool toStandardError) {
  std::FILE* stream = toStandardError ? stderr : stdout;
  // An errno left by an earlier call would otherwise pass for this write's error.
  errno = 0;
  const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fputc('\n', stream) != EOF;
  return WriteErrorAfter(stream, written);
}

int EndAfterPrinting(const std::string& programName) {
  errno = 0;
  std::cout.flush();
  const int error = WriteErrorAfter(stdout, std::cout.good() && !std::ferror(stdout));
  if (error == 0) return 0;
  std::cerr << programName << ": write error: " << std::strerror(error) << '\n';
  return 1;
}
