/*
 * Finds out whether an X server or a Wayland compositor accepts a connection, and ends the process
 * with one line when an X display or window is lost later. DisplayAnswers picks the probe by the
 * driver's name; each probe makes a real connection and turns a failure into a one-line cause. The
 * X probe hands its open connection to the caller, while the Wayland probe closes its socket at
 * once. The ending functions meet in EndWithLine, which puts programName in front, so the name has
 * to be stored before one of them runs.
 */
#include "shell/display_probe.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "outputs/output_file.h"
#include "shell/shell_quote.h"

namespace {

// Keeps a caught message fit for a one-line error: "a\nb\n" becomes "a b".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// The local socket of an X display named ":N" or ":N.S", or empty for any other name.
std::string X11Socket(const std::string& name) {
  if (name.size() < 2 || name[0] != ':') return "";
  // Drops the screen: for ":0.1" the dot is at 2, so one character is taken, "0", and the socket
  // is /tmp/.X11-unix/X0.
  const std::string number = name.substr(1, name.find('.') == std::string::npos ? std::string::npos : name.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
  return "/tmp/.X11-unix/X" + number;
}

bool X11Answers(std::string* error, std::shared_ptr<void>* held) {
  const char* variable = std::getenv("DISPLAY");
  const std::string name = variable != nullptr ? variable : "";
  // Xlib prints the server's reason for refusing on standard error: it is caught instead.
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  // Without a temporary file or a spare descriptor, saved stays -1: the connection is still tried,
  // and Xlib's words go to the real standard error.
  const int saved = caught != nullptr ? dup(STDERR_FILENO) : -1;
  if (saved >= 0) dup2(fileno(caught), STDERR_FILENO);
  Display* display = XOpenDisplay(nullptr);
  std::string said;
  // Flushed before the descriptor is put back, or buffered text would miss the file.
  if (saved >= 0) {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(caught);
    char buffer[512];
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, caught);
    said = Trimmed(std::string(buffer, length));
  }
  if (caught != nullptr) std::fclose(caught);
  if (display != nullptr) {
    *held = std::shared_ptr<void>(display, [](void* open) { XCloseDisplay(static_cast<Display*>(open)); });
    return true;
  }
  const std::string socket = X11Socket(name);
  struct stat status {};
  // The most telling cause first: the caught words, then a missing local socket, then a general
  // line.
  if (!said.empty()) {
    *error = "the X server at " + QuotedIfNeeded(name) + " refused the connection: " + said;
  } else if (!socket.empty() && stat(socket.c_str(), &status) != 0) {
    *error = "no X server at " + QuotedIfNeeded(name) + ": no socket " + socket;
  } else {
    *error = "cannot connect to the X server at " + QuotedIfNeeded(name);
  }
  return false;
}

bool WaylandAnswers(std::string* error) {
  const char* variable = std::getenv("WAYLAND_DISPLAY");
  const std::string name = variable != nullptr && *variable != '\0' ? variable : "wayland-0";
  std::string path = name;
  if (name.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
      *error = "no Wayland socket for " + Quoted(name) + ": XDG_RUNTIME_DIR is not set";
      return false;
    }
    // Only a relative name needs XDG_RUNTIME_DIR; an absolute WAYLAND_DISPLAY is the socket's path
    // itself.
    path = std::string(runtime) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, because the copy below includes the
  // terminating null.
  if (path.size() >= sizeof address.sun_path) {
    *error = "no Wayland socket at " + QuotedIfNeeded(path) + ": the name is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Taken before close, which may change errno.
  const int reason = errno;
  if (fd >= 0) close(fd);
  if (!connected) *error = "no Wayland compositor at " + QuotedIfNeeded(path) + ": " + std::strerror(reason);
  return connected;
}

// The lines the handlers write, made before they are needed.
std::string programName;

[[noreturn]] void EndWithLine(const std::string& line) {
  const std::string text = programName + ": " + line + "\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nowhere left to say it.
  }
  // _exit runs no destructors or atexit handlers, so the temporaries have to be removed here.
  RemoveOutputTemporaries();
  _exit(1);
}

int OnLostConnection(Display* display) { EndOnLostConnection(DisplayString(display)); }

// Makes no request to the server, which Xlib forbids in an error handler: the error text and the
// display's name are both known locally.
int OnFatalXError(Display* display, XErrorEvent* event) {
  char what[128] = "";
  XGetErrorText(display, event->error_code, what, sizeof what);
  char window[32];
  std::snprintf(window, sizeof window, "0x%lx", event->resourceid);
  EndWithLine(std::string("lost the window ") + window + " on the display " + QuotedIfNeeded(DisplayString(display)) +
              " (" + what + ")");
}

}  // namespace

bool DisplayAnswers(const std::string& driver, std::string* error, std::shared_ptr<void>* held) {
  if (driver == "x11") return X11Answers(error, held);
  if (driver == "wayland") return WaylandAnswers(error);
  // Any other driver passes unasked, with *error and *held left as they were.
  return true;
}

void NameProgramForLostDisplay(const std::string& name) { programName = name; }

void EndOnLostConnection(const std::string& displayName) {
  EndWithLine("lost the connection to the display " + QuotedIfNeeded(displayName));
}

void EndOnLostWindow(unsigned long window, const std::string& displayName) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  EndWithLine(std::string("lost the window ") + id + " on the display " + QuotedIfNeeded(displayName));
}

void EndOnLostX11Display(const std::string& name) {
  // SDL installs an I/O error handler of its own at start-up: ours is put back after it.
  // SDL's X error handler chains to the one it found, so ours is set only the first time.
  XSetIOErrorHandler(OnLostConnection);
  if (!programName.empty()) return;
  programName = name;
  XSetErrorHandler(OnFatalXError);
}
