// The outputs, what a run writes (files, screenshots, recordings); here: a file named on the
// command line, checked before the effect starts and completed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "outputs/byte_sink.h"

#if defined(_WIN32)
// The owner kept of a replaced file: Windows files have none of this kind, so it stays empty.
using uid_t = unsigned;
using gid_t = unsigned;
#endif

// Bytes an output to a pipe or device may hold back for a reader that takes none, while
// a display is live; reaching it means the output has failed.
constexpr size_t kOutputQueueBound = size_t{64} << 20;

// The descriptor of this process that path names ("-" and /dev/stdout are 1, /dev/stderr 2,
// /dev/fd/N and /proc/self/fd/N are N), or nullopt when it names a file.
std::optional<int> DescriptorNamed(const std::string& path);

// Whether two outputs are one file: the same device and inode, links followed; for a file
// not there yet, the same name in the same real folder.
bool SameOutput(const std::string& a, const std::string& b);

// Whether path (a name or a descriptor of the process) is the null device, which any number
// of outputs may share since it keeps nothing.
bool IsNullDevice(const std::string& path);

// How a new or regular file is held until it is complete.
enum class Temporary {
  Unnamed,  // a file with no name (O_TMPFILE) where the file system has them, else Named; it
            // is named (hidden) only to be renamed into place, so a killed run leaves nothing
  Named,    // a hidden name beside the file from the start
};

// A new or regular file is written as a temporary beside it (see Temporary) and renamed into
// place (a symbolic link is followed), keeping the mode, owner and group of the file it replaces.
// A descriptor of the process ("-", /dev/stdout, /dev/fd/N) is written through, appending
// where it appends; existing non-regular files (devices, pipes) are written directly and
// never replaced. Pipes and devices are written without blocking: what they cannot take
// yet waits in a queue of the file's own.
class OutputFile final : public ByteSink {
 public:
  // Checks that the file can be written; on failure returns null and sets *error to the
  // reason. A blocked open (a FIFO without a reader) gives up, with *error empty, once
  // stopRequested says so after a signal.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string* error,
                                          std::function<bool()> stopRequested = {},
                                          Temporary temporary = Temporary::Unnamed);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether Write waits for a slow reader (headless runs) rather than queueing for it.
  void WaitForReader(bool wait) { waitForReader_ = wait; }
  // Appends bytes; false once the output has failed, as it has when its queue cannot grow.
  bool Write(std::span<const uint8_t> bytes) override;
  // Writes what is queued, finishes the file and puts it in place; false, leaving no partial
  // file, on failure. It gives up on a reader that takes nothing for 100 ms after a stop
  // request, or for 2 s when not waiting for readers.
  bool Commit() override;

  const std::string& Path() const { return path_; }
  bool IsStandardOutput() const { return descriptor_ == 1; }
  bool Failed() const { return failed_; }
  // Why the last call failed.
  const std::string& Error() const { return error_; }

 private:
  OutputFile() = default;
  bool Fail(int error);
  bool Fail(const std::string& reason);
  // Adds the bytes to the queue; false when the output has failed, or fails it when the queue
  // cannot grow.
  bool Enqueue(std::span<const uint8_t> bytes);
  bool OpenDescriptor(int descriptor, std::string* error);
  bool OpenPath(Temporary kind, std::string* error);
  // Gives the unnamed temporary a hidden name beside the target, from which it can be renamed
  // into place (a link cannot replace a file); false with errno set when it cannot.
  bool NameTemporary();
  // Writes what it can of the queue; with wait, waits for room until it is empty, a stop comes
  // while the effect runs, or (draining at the end) the reader is given up on as Commit says.
  bool Flush(bool wait, bool draining);

  std::string path_;
  int descriptor_ = -1;    // the process's descriptor that path names, or -1
  std::string target_;     // where the finished file goes, links resolved
  std::string temporary_;  // the temporary's name; empty when written directly or unnamed
  bool unnamed_ = false;   // an O_TMPFILE file, named only in Commit
  mode_t mode_ = 0;
  std::optional<std::pair<uid_t, gid_t>> owner_;  // of the file replaced
  int fd_ = -1;
  bool socket_ = false;  // written with non-blocking sends
  bool failed_ = false;
  bool waitForReader_ = false;
  std::string error_;
  std::function<bool()> stopRequested_;
  std::vector<uint8_t> queue_;  // bytes not written yet
  size_t queueStart_ = 0;
};

// Removes every temporary still open; safe to call from a signal handler or an exit handler.
void RemoveOutputTemporaries();
