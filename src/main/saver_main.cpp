// The screensaver (PROGRAM.scr): the system's /s and /p run the program full screen or in the
// preview window with the stored settings; /c and no argument show the settings dialog.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "displays/windows/saver_arguments.h"
#include "displays/windows/saver_settings.h"
#include "main/programs.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  const std::string program = SAVER_PROGRAM;
  const std::optional<SaverCommand> command = ParseSaverArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    const std::string text = "Usage: " + program + ".scr /s | /p HWND | /c";
    MessageBoxA(nullptr, text.c_str(), program.c_str(), MB_OK | MB_ICONINFORMATION);
    return 2;
  }
  if (command->mode == SaverMode::Settings) return RunSettingsDialog(program, command->window) ? 0 : 1;

  const SaverSettings settings = ReadSaverSettings(program);
  const char* filters[] = {"sharp", "nearest", "linear"};
  std::vector<std::string> arguments = {program, std::string("--filter=") + filters[static_cast<int>(settings.filter)]};
  if (program == "trails") arguments.push_back("--speed=" + std::to_string(settings.trailsSpeed));
  arguments.push_back(command->mode == SaverMode::Preview ? "--window-id=" + std::to_string(command->window) : "--root");
  // The test hooks ask for a screenshot after some steps, as the programs' own options do.
  if (const char* extra = std::getenv("VGA_EFFECTS_TEST_SAVER_OPTIONS")) {
    std::string rest = extra;
    for (size_t start = 0; start < rest.size();) {
      const size_t end = rest.find(' ', start);
      arguments.push_back(rest.substr(start, end - start));
      start = end == std::string::npos ? rest.size() : end + 1;
    }
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const ProgramTable programs = BothPrograms();
  return RunProgram(*programs.Find(program), static_cast<int>(pointers.size()), pointers.data());
}
