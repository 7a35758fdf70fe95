/*
 * Replaces a regular file only once its new content is complete. Open chooses between standard
 * output, an existing device or pipe written directly, and a temporary beside the target; Write
 * appends to that descriptor, and Commit renames the temporary over the target. The first failure
 * is latched, so later calls do nothing and its message is kept.
 */
#include "screen/output_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the path that a rename must replace.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    // A name that is no link, or does not exist yet, ends the chain, so a dangling link yields the
    // file it points to.
    if (length < 0) return path;
    const std::string next(target, static_cast<size_t>(length));
    // A relative target counts from the link's own directory: a/link pointing to b.gif gives
    // a/b.gif.
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is restored at once; 022 gives mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->path_ = path;
  if (path == "-") {
    file->fd_ = STDOUT_FILENO;
    return file;
  }
  file->target_ = ResolveLinks(path);
  struct stat status {};
  const bool exists = stat(file->target_.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    file->fd_ = open(file->target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else if (exists && access(file->target_.c_str(), W_OK) != 0) {
    file->fd_ = -1;
  } else {
    file->mode_ = exists ? (status.st_mode & 07777) : NewFileMode();
    std::string name = file->target_.substr(file->target_.rfind('/') + 1);
    std::string temporary = DirectoryOf(file->target_) + "/." + name + ".XXXXXX";
    file->fd_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (file->fd_ >= 0) file->temporary_ = temporary;
  }
  if (file->fd_ < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return file;
}

OutputFile::~OutputFile() {
  if (fd_ > STDERR_FILENO) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::Fail(int error) {
  failed_ = true;
  error_ = std::strerror(error);
  return false;
}

bool OutputFile::Write(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

bool OutputFile::Commit() {
  if (failed_) return false;
  if (temporary_.empty()) return true;
  // fsync reports a full disk that the writes themselves may not have seen.
  if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  // Cleared first, so the destructor cannot close the same descriptor again, even when close
  // fails.
  fd_ = -1;
  if (close(fd) != 0) return Fail(errno);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temporary_.clear();
  return true;
}
