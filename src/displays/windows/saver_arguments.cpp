/*
 * Turns a screensaver's command line into a mode and a window handle: the first argument gives the
 * letter, the same or the next one the handle, and whatever is left over makes the whole line
 * invalid.
 */
#include "displays/windows/saver_arguments.h"

#include <charconv>

namespace {

// A window handle in decimal, not 0, within 64 bits.
std::optional<uint64_t> WindowHandle(const std::string& text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Stopping short of the end refuses trailing text, so 12x fails although 12 was read; a minus
  // sign or a number beyond 64 bits already fails in from_chars.
  if (text.empty() || text[0] == '+' || error != std::errc() || stop != end || value == 0) return std::nullopt;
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
  // How many arguments the command takes up: 1 for /p:12, 2 for /p 12, where a third argument is
  // then refused.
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
      // A bare "/c:" gives an empty handle rather than none, so it is refused instead of opening
      // the settings without an owner.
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
