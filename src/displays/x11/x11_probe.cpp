// Whether the X server answers, and whether it offers direct rendering.
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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

// Where an X display named "[HOST]:N[.S]" listens.
struct X11Address {
  std::string host;    // empty: the local socket (also for "unix")
  std::string number;  // the display number
};

// Null for names left to Xlib alone: protocol prefixes, DECnet, bracketed IPv6, no number.
std::optional<X11Address> ParseDisplayName(const std::string& name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
  X11Address address{name.substr(0, colon), name.substr(colon + 1)};
  address.number = address.number.substr(0, address.number.find('.'));
  if (address.number.empty() || address.number.size() > 5 ||
      address.number.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  if (!address.host.empty() && (address.host.back() == ':' || address.host.front() == '[')) return std::nullopt;
  if (address.host == "unix") address.host.clear();
  return address;
}

// The local socket of an X display named ":N" or ":N.S", or empty for any other name.
std::string X11Socket(const std::string& name) {
  const auto address = ParseDisplayName(name);
  if (!address || !address->host.empty() || name.rfind("unix", 0) == 0) return "";
  return "/tmp/.X11-unix/X" + address->number;
}

// A connection begun on a socket of our own; what became of it.
struct Connection {
  enum class Result { Open, NoAnswer, Stopped, Failed } result = Result::Failed;
  int fd = -1;
  int systemError = 0;  // errno, for Failed
  bool local = false;   // the server is on this machine (its socket, or a loopback address)
  std::vector<unsigned char> peerAddress;  // for TCP to another machine: its address bytes
  unsigned short peerFamily = FamilyLocal;  // Xau's family of the address
};

Connection Failure(int fd, int systemError) {
  if (fd >= 0) close(fd);
  Connection failed;
  failed.systemError = systemError;
  return failed;
}

Connection Waited(int fd, AnswerWait::Outcome outcome) {
  Connection connection = Failure(fd, errno);
  if (outcome == AnswerWait::Outcome::NoAnswer) connection.result = Connection::Result::NoAnswer;
  if (outcome == AnswerWait::Outcome::Stopped) connection.result = Connection::Result::Stopped;
  return connection;
}

// Connects without blocking: the local socket (Linux's abstract name first, as Xlib does), or
// each TCP address of the host in turn.
Connection Connect(const X11Address& address, const AnswerWait& wait) {
  if (address.host.empty()) {
    const std::string path = "/tmp/.X11-unix/X" + address.number;
    int lastError = 0;
    for (const bool abstract : {true, false}) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) return Failure(-1, errno);
      sockaddr_un name{};
      name.sun_family = AF_UNIX;
      std::memcpy(name.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
      const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&name), length) == 0) {
        Connection open;
        open.result = Connection::Result::Open;
        open.fd = fd;
        open.local = true;
        return open;
      }
      lastError = errno;
      close(fd);
    }
    return Failure(-1, lastError);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::stoi(address.number));
  if (const int failed = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); failed != 0) {
    return Failure(-1, failed == EAI_SYSTEM ? errno : EHOSTUNREACH);
  }
  Connection connection = Failure(-1, ECONNREFUSED);
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    const int fd = socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, each->ai_protocol);
    if (fd < 0) {
      connection = Failure(-1, errno);
      break;
    }
    if (connect(fd, each->ai_addr, each->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        connection = Failure(fd, errno);
        continue;
      }
      const AnswerWait::Outcome outcome = wait.ForDescriptor(fd, POLLOUT);
      if (outcome != AnswerWait::Outcome::Ready) {
        connection = Waited(fd, outcome);
        break;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        connection = Failure(fd, error != 0 ? error : errno);
        continue;
      }
    }
    connection = Connection{Connection::Result::Open, fd, 0, false, {}, FamilyLocal};
    if (each->ai_family == AF_INET) {
      const auto* ip = reinterpret_cast<const sockaddr_in*>(each->ai_addr);
      const auto* bytes = reinterpret_cast<const unsigned char*>(&ip->sin_addr);
      connection.local = bytes[0] == 127;
      connection.peerAddress.assign(bytes, bytes + 4);
      connection.peerFamily = FamilyInternet;
    } else if (each->ai_family == AF_INET6) {
      const auto* ip = reinterpret_cast<const sockaddr_in6*>(each->ai_addr);
      const auto* bytes = reinterpret_cast<const unsigned char*>(&ip->sin6_addr);
      connection.local = IN6_IS_ADDR_LOOPBACK(&ip->sin6_addr);
      connection.peerAddress.assign(bytes, bytes + 16);
      connection.peerFamily = FamilyInternet6;
    }
    break;
  }
  freeaddrinfo(found);
  return connection;
}

// The connection set-up request, with the MIT-MAGIC-COOKIE-1 cookie XAUTHORITY holds for the
// display, if any (Xlib then sends the same; without it the server may log a refused client).
std::vector<unsigned char> SetupRequest(const X11Address& address, const Connection& connection) {
  std::vector<unsigned char> request = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string hostname(256, '\0');
  std::vector<unsigned char> host;
  if (connection.local) {
    if (gethostname(hostname.data(), hostname.size() - 1) == 0) host.assign(hostname.begin(), hostname.begin() + std::strlen(hostname.c_str()));
  } else {
    host = connection.peerAddress;
  }
  char name[] = "MIT-MAGIC-COOKIE-1";
  char* names[] = {name};
  int lengths[] = {static_cast<int>(sizeof name - 1)};
  Xauth* auth = XauGetBestAuthByAddr(connection.local ? FamilyLocal : connection.peerFamily,
                                     static_cast<unsigned short>(host.size()), reinterpret_cast<const char*>(host.data()),
                                     static_cast<unsigned short>(address.number.size()), address.number.c_str(), 1, names,
                                     lengths);
  if (auth == nullptr) return request;
  const auto append = [&request](const char* bytes, unsigned short length) {
    request.insert(request.end(), bytes, bytes + length);
    request.resize((request.size() + 3) / 4 * 4, 0);
  };
  request[6] = static_cast<unsigned char>(auth->name_length & 0xff);
  request[7] = static_cast<unsigned char>(auth->name_length >> 8);
  request[8] = static_cast<unsigned char>(auth->data_length & 0xff);
  request[9] = static_cast<unsigned char>(auth->data_length >> 8);
  append(auth->name, auth->name_length);
  append(auth->data, auth->data_length);
  XauDisposeAuth(auth);
  return request;
}

// Our own connection to the server, once it has answered the set-up request (whatever it
// said: Xlib then connects and hears it for itself); Xlib's connect cannot be interrupted
// and would wait for ever on a server that accepts and never answers.
Connection ShakeHands(const X11Address& address, const AnswerWait& wait) {
  Connection connection = Connect(address, wait);
  if (connection.result != Connection::Result::Open) return connection;
  const std::vector<unsigned char> request = SetupRequest(address, connection);
  if (send(connection.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return Failure(connection.fd, errno);
  }
  const AnswerWait::Outcome outcome = wait.ForDescriptor(connection.fd, POLLIN);
  if (outcome != AnswerWait::Outcome::Ready) return Waited(connection.fd, outcome);
  return connection;  // a reply, or the server closed it: either way it answered
}

// XOpenDisplay(DISPLAY), with what Xlib prints on standard error (the server's reason for
// refusing) caught into *said instead, and errno as it left it in *systemError.
Display* OpenDisplayQuietly(std::string* said, int* systemError) {
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  const int saved = caught != nullptr ? dup(STDERR_FILENO) : -1;
  if (saved >= 0) dup2(fileno(caught), STDERR_FILENO);
  errno = 0;
  Display* display = XOpenDisplay(nullptr);
  *systemError = errno;
  said->clear();
  if (saved >= 0) {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(caught);
    char buffer[512];
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, caught);
    *said = Trimmed(std::string(buffer, length));
  }
  if (caught != nullptr) std::fclose(caught);
  return display;
}

}  // namespace

bool X11Answers(const std::string& displayName, const AnswerWait& wait, std::string* error,
                std::shared_ptr<void>* held) {
  int connectError = 0;
  int ownConnection = -1;  // kept open until Xlib has connected, so that the server does not reset meanwhile
  if (const auto address = ParseDisplayName(displayName)) {
    const Connection shaken = ShakeHands(*address, wait);
    switch (shaken.result) {
      case Connection::Result::Open: ownConnection = shaken.fd; break;
      case Connection::Result::NoAnswer: *error = NoAnswerLine(displayName); return false;
      case Connection::Result::Stopped: error->clear(); return false;
      case Connection::Result::Failed: connectError = shaken.systemError; break;
    }
  }
  std::string said;
  int openError = 0;
  Display* display = OpenDisplayQuietly(&said, &openError);
  // Our own connection costs a descriptor: short of them, Xlib gets it and tries once more.
  if (display == nullptr && ownConnection >= 0 && (openError == EMFILE || openError == ENFILE)) {
    close(ownConnection);
    ownConnection = -1;
    display = OpenDisplayQuietly(&said, &openError);
  }
  // Xlib says nothing of why it could not connect; running out of descriptors is the one
  // reason left once the server has answered us.
  if (display == nullptr && connectError == 0 && (openError == EMFILE || openError == ENFILE)) {
    connectError = openError;
  }
  if (ownConnection >= 0) close(ownConnection);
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
    if (connectError != 0) *error += std::string(": ") + std::strerror(connectError);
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
