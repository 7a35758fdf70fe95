/*
 * Finds a compiled terminfo entry on disk and picks one number out of its binary layout. The two
 * steps share no state: the lookup returns raw bytes unchecked, and the parser does all the
 * validating. A failed lookup gives an empty string, which the parser's size test turns into -1.
 */
#include "displays/terminal/terminfo_colours.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// The index of "colors" among terminfo's numbers (cols, it, lines, lm, xmc, pb, vt, wsl,
// nlab, lh, lw, ma, wnum, colours).
constexpr int kColoursNumber = 13;

// Little-endian and sign-extended, so bytes ff ff give -1; the caller makes sure that at + 1 is
// inside.
int Short(std::string_view bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

int TerminfoColours(std::string_view entry) {
  if (entry.size() < 12) return -1;
  const int magic = Short(entry, 0);
  if (magic != 0432 && magic != 01036) return -1;
  const size_t numberSize = magic == 0432 ? 2 : 4;
  const int namesSize = Short(entry, 2), booleans = Short(entry, 4), numbers = Short(entry, 6);
  // An entry may store fewer numbers than terminfo defines, so index 13 needs a count of at least
  // 14.
  if (namesSize < 0 || booleans < 0 || numbers <= kColoursNumber) return -1;
  size_t at = 12 + static_cast<size_t>(namesSize) + static_cast<size_t>(booleans);
  // With 21 bytes of names and 10 booleans, 12 + 31 = 43 is padded to 44; the 16-bit value then
  // lies at 44 + 26 = 70.
  at += at % 2;  // numbers start on an even byte
  at += numberSize * kColoursNumber;
  if (at + numberSize > entry.size()) return -1;
  int64_t value = 0;
  for (size_t i = 0; i < numberSize; ++i) value |= int64_t{static_cast<uint8_t>(entry[at + i])} << (8 * i);
  if (numberSize == 2) value = static_cast<int16_t>(value);
  if (numberSize == 4) value = static_cast<int32_t>(value);
  return value < 0 ? -1 : static_cast<int>(value);
}

std::string ReadTerminfoEntry(const char* term) {
  // A slash in the name could lead the path out of the directories searched.
  if (term == nullptr || *term == '\0' || std::string_view(term).find('/') != std::string_view::npos) return {};
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') directories.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') directories.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::stringstream dirs(list);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (!dir.empty()) directories.push_back(dir);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) directories.emplace_back(system);
  char hex[3];
  // Without the unsigned cast a byte above 7f could print as ffffff.. and be cut short.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : directories) {
    for (const std::string& first : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream file(dir + "/" + first + "/" + term, std::ios::binary);
      // The first file that opens wins, even if its contents turn out malformed.
      if (file) return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
  }
  return {};
}
