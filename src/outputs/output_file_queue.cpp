// What the output files of every platform share: opening, the queue of bytes not written yet
// and failing with a reason.
#include "outputs/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error,
                                             std::function<bool()> stopRequested, Temporary temporary) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->path_ = path;
  file->stopRequested_ = std::move(stopRequested);
  const std::optional<int> descriptor = DescriptorNamed(path);
  if (!(descriptor ? file->OpenDescriptor(*descriptor, error) : file->OpenPath(temporary, error))) return nullptr;
  // Binary data would garble a terminal and may drive it: refused, as gzip refuses it.
  if (isatty(file->fd_)) {
    *error = "refusing to write binary data to a terminal";
    return nullptr;
  }
  return file;
}

bool OutputFile::Fail(int error) { return Fail(std::string(std::strerror(error))); }

bool OutputFile::Fail(const std::string& reason) {
  failed_ = true;
  error_ = reason;
  return false;
}

bool OutputFile::Enqueue(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  try {
    queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    // A queue that cannot grow has failed the output; what waited in it is let go, so that
    // the sign-off has memory to work with.
    std::vector<uint8_t>().swap(queue_);
    queueStart_ = 0;
    return Fail(ENOMEM);
  }
  return true;
}
