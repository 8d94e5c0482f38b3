#pragma once
// Which folder the patcher works in. The program's own folder is where the game's installer puts
// it; an installed package keeps its programs elsewhere, so the game folder can also be named on
// the command line or, for a desktop entry or a player's session, in the environment.

#include <filesystem>
#include <optional>
#include <string_view>

// The environment variable that names the game folder when no --game-dir is given.
inline constexpr std::string_view kGameFolderVariable = "KORVANTIS_GAME_DIR";

// The game folder: `fromSwitch` when given, else the variable's value when it is set and not
// empty, else the folder of the running executable (empty when that cannot be told).
std::filesystem::path ChooseGameFolder(const std::optional<std::filesystem::path>& fromSwitch);

// Makes the chosen game folder the working directory; false when it cannot be entered. An
// executable whose folder cannot be told stays where it was started (true).
[[nodiscard]] bool EnterGameFolder(const std::optional<std::filesystem::path>& fromSwitch);
