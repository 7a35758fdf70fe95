#include "displays/windows/saver_arguments.h"

namespace {

// A window handle in decimal, not 0.
std::optional<uint64_t> WindowHandle(const std::string& text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const uint64_t value = std::stoull(text);
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SaverCommand> ParseSaverArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return SaverCommand{};
  const std::string& first = arguments[0];
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) return std::nullopt;
  const char letter = static_cast<char>(first[1] | 0x20);  // lower case
  // The handle: after a colon in the same argument, else the next argument.
  std::optional<std::string> handle;
  size_t used = 1;
  if (first.size() > 2) {
    if (first[2] != ':') return std::nullopt;
    handle = first.substr(3);
  } else if (arguments.size() > 1) {
    handle = arguments[1];
    used = 2;
  }
  SaverCommand command;
  switch (letter) {
    case 's':
      if (handle && used == 1) return std::nullopt;
      command.mode = SaverMode::FullScreen;
      return arguments.size() == 1 ? std::optional(command) : std::nullopt;
    case 'p': {
      const std::optional<uint64_t> window = handle ? WindowHandle(*handle) : std::nullopt;
      if (!window || arguments.size() > used) return std::nullopt;
      command.mode = SaverMode::Preview;
      command.window = *window;
      return command;
    }
    case 'c': {
      if (handle) {
        const std::optional<uint64_t> window = WindowHandle(*handle);
        if (!window || arguments.size() > used) return std::nullopt;
        command.window = *window;
      }
      return command;
    }
    default: return std::nullopt;
  }
}
