/*
 * Picks the game folder and makes it the working directory: a switch's path wins, then the
 * environment variable if set and non-empty, then the executable's own folder.
 */
#include "app/game_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/process.h"

std::filesystem::path ChooseGameFolder(const std::optional<std::filesystem::path>& fromSwitch) {
  if (fromSwitch) return *fromSwitch;
  const std::string variable(kGameFolderVariable);
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
    return value;
  }
  const std::filesystem::path executable = platform::ExecutablePath();
  return executable.empty() ? std::filesystem::path() : executable.parent_path();
}

bool EnterGameFolder(const std::optional<std::filesystem::path>& fromSwitch) {
  const std::filesystem::path folder = ChooseGameFolder(fromSwitch);
  // With no folder found, the working directory stays as it is and this still counts as success.
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  // The error_code overload reports a failed change as false instead of throwing.
  return !ec;
}
