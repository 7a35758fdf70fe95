// Whether the X server answers, and whether it offers direct rendering.
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "displays/x11/x11_display.h"
#include "process/shell_quote.h"

namespace {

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
  const std::string number = name.substr(1, name.find('.') == std::string::npos ? std::string::npos : name.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
  return "/tmp/.X11-unix/X" + number;
}

}  // namespace

bool X11Answers(const std::string& displayName, std::string* error, std::shared_ptr<void>* held) {
  // Xlib prints the server's reason for refusing on standard error: it is caught instead.
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  const int saved = caught != nullptr ? dup(STDERR_FILENO) : -1;
  if (saved >= 0) dup2(fileno(caught), STDERR_FILENO);
  Display* display = XOpenDisplay(nullptr);
  std::string said;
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
  const std::string socket = X11Socket(displayName);
  struct stat status {};
  if (!said.empty()) {
    *error = "the X server at " + QuotedIfNeeded(displayName) + " refused the connection: " + said;
  } else if (!socket.empty() && stat(socket.c_str(), &status) != 0) {
    *error = "no X server at " + QuotedIfNeeded(displayName) + ": no socket " + socket;
  } else {
    *error = "cannot connect to the X server at " + QuotedIfNeeded(displayName);
  }
  return false;
}

bool X11DirectRendering() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}
