// Where a recorder that puts its file together itself sends the finished bytes.
#pragma once

#include <cstdint>
#include <span>

// Takes a file's bytes in order, then completes it; OutputFile is the one the programs use.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes; false once the output has failed.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // Completes the file; false, leaving no partial file, on failure.
  virtual bool Commit() = 0;
};
