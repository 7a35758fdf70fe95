// The output files on Windows: a temporary beside the file, renamed into place by Commit;
// "-" is standard output, written through in binary mode; NUL is the null device.
#include "outputs/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <sys/stat.h>

namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string DirectoryOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? "." : path.substr(0, separator == 0 ? 1 : separator);
}

std::string NameOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The full path, separators as backslashes and in lower case: Windows names are not case
// sensitive, so two spellings of one file compare equal.
std::string Identity(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string identity = length > 0 && length < sizeof full ? std::string(full, length) : path;
  for (char& c : identity) {
    if (c == '/') c = '\\';
  }
  return Lowercase(identity);
}

// What the exit handlers reach to remove the temporaries in use: fixed storage, global because
// a console handler takes no context; nothing else here is.
constexpr int kMaxTemporaries = 4;
struct TemporariesInUse {
  char names[kMaxTemporaries][MAX_PATH * 4];
  volatile LONG inUse[kMaxTemporaries];
};
TemporariesInUse temporaries;

void RegisterTemporary(const std::string& name) {
  if (name.size() >= sizeof temporaries.names[0]) return;
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot]) continue;
    std::memcpy(temporaries.names[slot], name.c_str(), name.size() + 1);
    temporaries.inUse[slot] = 1;
    return;
  }
}

void ForgetTemporary(const std::string& name) {
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot] && name == temporaries.names[slot]) temporaries.inUse[slot] = 0;
  }
}

// The message of a Windows error code, without its line end.
std::string SystemMessage(DWORD code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
  return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

}  // namespace

void RemoveOutputTemporaries() {
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (temporaries.inUse[slot]) DeleteFileA(temporaries.names[slot]);
    temporaries.inUse[slot] = 0;
  }
}

std::optional<int> DescriptorNamed(const std::string& path) {
  if (path == "-") return 1;
  return std::nullopt;
}

bool SameOutput(const std::string& a, const std::string& b) {
  const std::optional<int> first = DescriptorNamed(a), second = DescriptorNamed(b);
  if (first || second) return first == second;
  return Identity(a) == Identity(b);
}

bool IsNullDevice(const std::string& path) {
  const std::string name = Lowercase(path);
  return name == "nul" || name == "nul:" || name == "\\\\.\\nul";
}

bool OutputFile::OpenDescriptor(int descriptor, std::string* error) {
  descriptor_ = descriptor;
  fd_ = _dup(descriptor);
  if (fd_ < 0) {
    *error = std::strerror(EBADF);
    return false;
  }
  _setmode(fd_, _O_BINARY);
  return true;
}

bool OutputFile::OpenPath(Temporary, std::string* error) {
  target_ = path_;
  if (IsNullDevice(path_)) {
    fd_ = _open(path_.c_str(), _O_WRONLY | _O_BINARY);
  } else {
    const DWORD attributes = GetFileAttributesA(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
      *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::strerror(EISDIR) : std::strerror(EACCES);
      return false;
    }
    // A hidden name beside the file, unique by the process and a counter.
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string name = DirectoryOf(target_) + "\\." + NameOf(target_) + "." +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
      fd_ = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd_ >= 0) {
        temporary_ = name;
        RegisterTemporary(temporary_);
      } else if (errno != EEXIST) {
        break;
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
  if (fd_ >= 0) _close(fd_);
  if (!temporary_.empty()) {
    DeleteFileA(temporary_.c_str());
    ForgetTemporary(temporary_);
  }
}

bool OutputFile::Write(std::span<const uint8_t> bytes) { return Enqueue(bytes) && Flush(true, false); }

// Windows pipes and files take what they are given before the write returns: it blocks.
bool OutputFile::Flush(bool, bool) {
  while (queueStart_ < queue_.size()) {
    const size_t left = queue_.size() - queueStart_;
    const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
    const int written = _write(fd_, queue_.data() + queueStart_, chunk);
    if (written <= 0) return Fail(written < 0 ? errno : EIO);
    queueStart_ += static_cast<size_t>(written);
  }
  queue_.clear();
  queueStart_ = 0;
  return true;
}

bool OutputFile::NameTemporary() { return true; }

bool OutputFile::Commit() {
  if (failed_) return false;
  if (!Flush(true, true)) return false;
  if (temporary_.empty()) return true;
  if (_commit(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) return Fail(errno);
  if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(SystemMessage(GetLastError()));
  }
  ForgetTemporary(temporary_);
  temporary_.clear();
  return true;
}
