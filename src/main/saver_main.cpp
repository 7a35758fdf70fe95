// The screensaver (PROGRAM.scr): the system's /s and /p run the program full screen or in the
// preview window with the stored settings; /c and no argument show the settings dialog.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "displays/windows/saver_arguments.h"
#include "displays/windows/saver_settings.h"
#include "main/programs.h"
#include "shell/program.h"
#include "shell/test_hooks.h"

int main(int argc, char** argv) {
  const std::string program = SAVER_PROGRAM;
  const std::optional<SaverCommand> command = ParseSaverArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    const std::string text = "Usage: " + program + ".scr /s | /p HWND | /c";
    MessageBoxA(nullptr, text.c_str(), program.c_str(), MB_OK | MB_ICONINFORMATION);
    return 2;
  }
  // Cancelled, the settings stay as they were: not an error.
  if (command->mode == SaverMode::Settings) {
    RunSettingsDialog(program, command->window);
    return 0;
  }

  const SaverSettings settings = ReadSaverSettings(program);
  std::vector<std::string> arguments = {program, std::string("--filter=") + FilterName(settings.filter)};
  if (program == "trails") arguments.push_back("--speed=" + std::to_string(settings.trailsSpeed));
  arguments.push_back(command->mode == SaverMode::Preview ? "--window-id=" + std::to_string(command->window) : "--root");
  for (std::string& option : SaverOptionsForTest()) arguments.push_back(std::move(option));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const ProgramTable programs = BothPrograms();
  return RunProgram(*programs.Find(program), static_cast<int>(pointers.size()), pointers.data());
}
