// The arguments Windows starts a screensaver (.scr) with, read as Windows spells them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class SaverMode { Settings, FullScreen, Preview };

struct SaverCommand {
  SaverMode mode = SaverMode::Settings;
  uint64_t window = 0;  // the preview's parent, or the settings dialog's owner; 0: none
  bool operator==(const SaverCommand&) const = default;
};

// /s full screen, /p HWND the preview inside that window, /c (or no argument) the settings,
// optionally owned by /c:HWND; - for /, either case, the handle (decimal) after a space or
// a colon. nullopt for anything else, and for /p without a window.
std::optional<SaverCommand> ParseSaverArguments(const std::vector<std::string>& arguments);
