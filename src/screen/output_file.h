// A file named on the command line, checked before the effect starts and completed at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>

// A new or regular file is written as a temporary beside it and renamed into place
// (a symbolic link is followed); "-" and existing non-regular files (devices, pipes)
// are written directly and never replaced.
class OutputFile {
 public:
  // Checks that the file can be written; on failure returns null and sets *error to the reason.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string* error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes; false once a write has failed.
  bool Write(std::span<const uint8_t> bytes);
  // Finishes the file and puts it in place; false, leaving no partial file, on failure.
  bool Commit();

  const std::string& Path() const { return path_; }
  bool IsStandardOutput() const { return path_ == "-"; }
  // Why the last call failed.
  const std::string& Error() const { return error_; }

 private:
  OutputFile() = default;
  bool Fail(int error);

  std::string path_;
  std::string target_;     // where the finished file goes, links resolved
  std::string temporary_;  // empty when written directly
  mode_t mode_ = 0;
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
};
