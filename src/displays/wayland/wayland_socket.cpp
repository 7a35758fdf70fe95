// What is asked of the Wayland compositor's socket before a window opens.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "displays/wayland/seatless_window.h"
#include "process/shell_quote.h"

bool WaylandAnswers(const std::string& displayName, const std::string& runtimeDir, std::string* error) {
  std::string path = displayName;
  // A leading slash marks a whole path, so runtimeDir is needed only for a plain name: wayland-0
  // under /run/user/1000 gives /run/user/1000/wayland-0.
  if (displayName.front() != '/') {
    if (runtimeDir.empty()) {
      *error = "no Wayland socket for " + Quoted(displayName) + ": XDG_RUNTIME_DIR is not set";
      return false;
    }
    path = runtimeDir + "/" + displayName;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, as the terminating zero copied below needs the last byte.
  if (path.size() >= sizeof address.sun_path) {
    *error = "no Wayland socket at " + QuotedIfNeeded(path) + ": the name is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Kept before close can change errno; when socket failed, connect was skipped and this is
  // socket's reason.
  const int reason = errno;
  if (fd >= 0) close(fd);
  if (!connected) *error = "no Wayland compositor at " + QuotedIfNeeded(path) + ": " + std::strerror(reason);
  return connected;
}
