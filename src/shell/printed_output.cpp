#include "shell/printed_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

int EndAfterPrinting(const std::string& programName) {
  errno = 0;
  std::cout.flush();
  const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return 0;
  const int error = errno != 0 ? errno : EIO;
  if (error == EIO) return 0;
  std::cerr << programName << ": write error: " << std::strerror(error) << '\n';
  return 1;
}
