#include "outputs/output_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Follows symbolic links to the path that a rename must replace; false (errno ELOOP) when
// the links go round in a loop.
bool ResolveLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return true;
    const std::string next(target, static_cast<size_t>(length));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What the signal and exit handlers reach to remove the temporaries in use: fixed storage,
// no locks, and global because a handler takes no context; nothing else here is.
constexpr int kMaxTemporaries = 4;
struct TemporariesInUse {
  char names[kMaxTemporaries][PATH_MAX];
  volatile sig_atomic_t inUse[kMaxTemporaries];
};
TemporariesInUse temporaries;

int RegisterTemporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot]) continue;
    std::memcpy(temporaries.names[slot], name.c_str(), name.size() + 1);
    temporaries.inUse[slot] = 1;
    return slot;
  }
  return -1;
}

void ForgetTemporary(const std::string& name) {
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot] && name == temporaries.names[slot]) temporaries.inUse[slot] = 0;
  }
}

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUpAfterStop = std::chrono::milliseconds(100);
constexpr auto kGiveUpLive = std::chrono::seconds(2);

}  // namespace

void RemoveOutputTemporaries() {
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot]) unlink(temporaries.names[slot]);
    temporaries.inUse[slot] = 0;
  }
}

std::optional<int> DescriptorNamed(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stderr") return 2;
  for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (path.rfind(folder, 0) != 0 || path.size() == folder.size()) continue;
    const std::string number = path.substr(folder.size());
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::atoi(number.c_str());
  }
  return std::nullopt;
}

bool SameOutput(const std::string& a, const std::string& b) {
  // What a path names: the device and inode when it is there, else its real folder and name.
  const auto identity = [](const std::string& path) -> std::string {
    struct stat status {};
    const std::optional<int> descriptor = DescriptorNamed(path);
    if (descriptor ? fstat(*descriptor, &status) == 0 : stat(path.c_str(), &status) == 0) {
      return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    std::string target = path;
    if (descriptor || !ResolveLinks(target)) return "path " + path;
    char* folder = realpath(DirectoryOf(target).c_str(), nullptr);
    if (folder == nullptr) return "path " + path;
    const std::string where = "name " + std::string(folder) + "/" + NameOf(target);
    std::free(folder);
    return where;
  };
  return identity(a) == identity(b);
}

bool IsNullDevice(const std::string& path) {
  struct stat status {}, null {};
  const std::optional<int> descriptor = DescriptorNamed(path);
  if (!(descriptor ? fstat(*descriptor, &status) == 0 : stat(path.c_str(), &status) == 0)) return false;
  return S_ISCHR(status.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         status.st_rdev == null.st_rdev;
}

bool OutputFile::OpenDescriptor(int descriptor, std::string* error) {
  descriptor_ = descriptor;
  struct stat status {};
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fstat(descriptor, &status) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
    *error = std::strerror(EBADF);
    return false;
  }
  // A pipe gets a non-blocking description of its own, so that the shell's stays as it was;
  // a file is written through a copy of the descriptor, sharing its offset and append mode.
  // A socket cannot be opened again: each of its sends is made non-blocking instead.
  if (S_ISFIFO(status.st_mode)) {
    const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
    fd_ = open(own.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  socket_ = S_ISSOCK(status.st_mode);
  if (fd_ < 0) fd_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::OpenPath(Temporary kind, std::string* error) {
  target_ = path_;
  if (!ResolveLinks(target_)) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  const bool exists = stat(target_.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    // Opening a FIFO waits for its reader; a stop signal interrupts the wait.
    while ((fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
      if (stopRequested_ && stopRequested_()) {
        error->clear();
        return false;
      }
    }
    if (fd_ >= 0 && !S_ISREG(status.st_mode)) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  } else if (exists && access(target_.c_str(), W_OK) != 0) {
    fd_ = -1;
  } else {
    mode_ = exists ? (status.st_mode & 07777) : NewFileMode();
    if (exists) owner_ = {status.st_uid, status.st_gid};
    // Where the file system has no unnamed files (or refuses one) a named temporary is tried,
    // which fails for the same reason if the folder is at fault.
    if (kind == Temporary::Unnamed) fd_ = open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
      std::string temporary = DirectoryOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
      fd_ = mkostemp(temporary.data(), O_CLOEXEC);
      if (fd_ >= 0) {
        temporary_ = temporary;
        RegisterTemporary(temporary_);
      }
    }
  }
  if (fd_ < 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    ForgetTemporary(temporary_);
  }
}

bool OutputFile::Write(std::span<const uint8_t> bytes) {
  if (!Enqueue(bytes) || !Flush(waitForReader_, false)) return false;
  if (queue_.size() - queueStart_ > kOutputQueueBound) {
    return Fail("its reader took nothing while " + std::to_string(kOutputQueueBound >> 20) +
                " MiB waited, so it is cut short (what a pipe was sent cannot be taken back)");
  }
  return true;
}

bool OutputFile::Flush(bool wait, bool draining) {
  auto lastProgress = Clock::now();
  while (queueStart_ < queue_.size()) {
    const uint8_t* rest = queue_.data() + queueStart_;
    const size_t left = queue_.size() - queueStart_;
    const ssize_t written = socket_ ? send(fd_, rest, left, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd_, rest, left);
    if (written > 0) {
      queueStart_ += static_cast<size_t>(written);
      lastProgress = Clock::now();
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (!(written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return Fail(written < 0 ? errno : EIO);
    if (!wait) break;
    // A stop request is obeyed at once while the effect runs. At the end the last bytes get
    // 100 ms of a reader that takes nothing after a stop request, and 2 s with a live
    // display; a headless run waits for a slow reader until a stop request.
    const bool stopped = stopRequested_ && stopRequested_();
    if (stopped && !draining) break;
    if (draining && (stopped || !waitForReader_) &&
        Clock::now() - lastProgress > (stopped ? kGiveUpAfterStop : kGiveUpLive)) {
      return Fail("its reader stopped taking data, so it is cut short (what a pipe was sent cannot be taken back)");
    }
    pollfd ready{fd_, POLLOUT, 0};
    poll(&ready, 1, 10);
  }
  // Written bytes are dropped from the front once they are most of the queue.
  if (queueStart_ == queue_.size() || queueStart_ > queue_.size() / 2) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueStart_));
    queueStart_ = 0;
  }
  return true;
}

bool OutputFile::NameTemporary() {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string own = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getentropy(random, sizeof random) != 0) return false;
    std::string name = DirectoryOf(target_) + "/." + NameOf(target_) + ".";
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    // Through /proc, or as a process that may link any descriptor where /proc is not there.
    if (linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        (errno == EEXIST || linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)) {
      if (errno == EEXIST) continue;
      return false;
    }
    temporary_ = name;
    RegisterTemporary(temporary_);
    unnamed_ = false;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool OutputFile::Commit() {
  if (failed_) return false;
  if (!Flush(true, true)) return false;
  if (temporary_.empty() && !unnamed_) return true;
  // The replaced file's owner is kept where permitted, before the mode (a change of owner
  // may clear set-id bits); fsync reports a full disk that the writes themselves may not have seen.
  if (owner_ && fchown(fd_, owner_->first, owner_->second) != 0 && errno != EPERM) return Fail(errno);
  if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) return Fail(errno);
  if (unnamed_ && !NameTemporary()) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail(errno);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(errno);
  ForgetTemporary(temporary_);
  temporary_.clear();
  return true;
}
