/*
 * Turns the page's query string into a program and its parsed options, or into one complaint to
 * show. ReadPageAddress drives it: ParsePageQuery splits and decodes the query and rebuilds the
 * parameters as command-line options, then ParseCommandLine judges their values. AsPageComplaint
 * rewords that parser's errors, since a reader of the page typed name=value and no dashes. The
 * first problem found ends the work.
 */
#include "main/page_request.h"

#include <array>
#include <optional>
#include <sstream>

namespace {

// The parameters the page takes: each is the option of the same name.
constexpr std::array<std::string_view, 6> kParameters{"effect", "seed", "speed", "steps", "display", "filter"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a query part with + as a space and %XX as its byte; nullopt for a broken escape.
std::optional<std::string> Decode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" does not.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // %2B gives 2 * 16 + 11 = 43, a literal plus; decoded text is not scanned again, so it does
      // not become a space.
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

std::string AllowedList() {
  std::string list;
  for (const auto name : kParameters) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

}  // namespace

// "?effect=plasma&seed=7" gives the effect "plasma" and the argument "--seed=7".
std::variant<PageRequest, std::string> ParsePageQuery(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageRequest request;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view part = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    // Decoding comes after the splitting, so %26 and %3D can put & and = inside a value.
    const auto name = Decode(part.substr(0, equals));
    const auto value = Decode(equals == std::string_view::npos ? std::string_view{} : part.substr(equals + 1));
    if (!name || !value) return "page: '" + std::string(part) + "' has a broken %-escape";
    bool known = false;
    for (const auto parameter : kParameters) known = known || *name == parameter;
    if (!known) return "page: unknown parameter '" + *name + "' (the page takes " + AllowedList() + ")";
    // Refusing empty values here lets an empty request.effect below mean that no effect was given
    // yet.
    if (equals == std::string_view::npos || value->empty()) return "page: " + *name + " needs a value (" + *name + "=...)";
    if (*name == "effect") {
      if (!request.effect.empty()) return "page: effect given more than once";
      if (*value != "plasma" && *value != "trails") return "page: effect: '" + *value + "' is not one of plasma, trails";
      request.effect = *value;
    } else if (*name == "display" && *value != "none" && *value != "auto") {
      // The page is the only display here besides none.
      return "page: display: '" + *value + "' is not one of auto, none";
    } else {
      request.arguments.push_back("--" + *name + "=" + *value);
    }
  }
  if (request.effect.empty()) return "page: effect: missing (effect=plasma or effect=trails)";
  return request;
}

std::string AsPageComplaint(std::string_view commandLineError) {
  std::string text(commandLineError);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The hint runs to the end of the text, so everything from its start is cut.
  if (const size_t hint = text.rfind(" (see '"); hint != std::string::npos) text.erase(hint);
  for (const auto parameter : kParameters) {
    const std::string option = "--" + std::string(parameter);
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at)) {
      // "--seed" becomes "seed"; the search resumes at the same place, where the dashes are gone,
      // so it moves on.
      text.erase(at, 2);
    }
  }
  return text;
}

std::variant<PageRun, std::string> ReadPageAddress(std::string_view query,
                                                   const std::vector<const ProgramInfo*>& programs) {
  const auto request = ParsePageQuery(query);
  if (const auto* complaint = std::get_if<std::string>(&request)) return *complaint;
  const auto& [effect, arguments] = std::get<PageRequest>(request);
  const ProgramInfo* program = nullptr;
  for (const ProgramInfo* built : programs) {
    if (built->name == effect) program = built;
  }
  if (program == nullptr) return "page: effect: '" + effect + "' is not built into the page";
  // These pointers borrow from the strings in request, which must stay alive and unchanged until
  // parsing is done.
  std::vector<const char*> argv{effect.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  const auto parsed = ParseCommandLine(*program, static_cast<int>(argv.size()), argv.data(), out, err);
  if (std::holds_alternative<int>(parsed)) return AsPageComplaint(err.str());
  // The result keeps a pointer to the caller's ProgramInfo, which must outlive it.
  return PageRun{program, std::get<Options>(parsed)};
}
