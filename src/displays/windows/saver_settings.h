// The screensaver's settings, kept per user in the registry under
// HKEY_CURRENT_USER\Software\vga-effects\PROGRAM, and the dialog that changes them.
#pragma once

#include <cstdint>
#include <string>

#include "displays/display_settings.h"

struct SaverSettings {
  uint32_t trailsSpeed = 2500;  // trails' iterations per second
  Filter filter = Filter::Sharp;
  bool operator==(const SaverSettings&) const = default;
};

// The settings stored for program, each value the default where it is missing or out of range.
SaverSettings ReadSaverSettings(const std::string& program);
// Stores them; false when the registry refuses.
bool WriteSaverSettings(const std::string& program, const SaverSettings& settings);

// Shows the settings dialog (owned by the window owner, 0: none) and stores what is chosen
// on OK; false when it was cancelled or could not be shown.
bool RunSettingsDialog(const std::string& program, uint64_t owner);

// The filter as --filter names it.
const char* FilterName(Filter filter);

// The registry key the settings live in, below HKEY_CURRENT_USER.
std::string SaverSettingsKey(const std::string& program);
