#pragma once
// patcher-cli --start: the Start button of the window, after the update.

#include <optional>
#include <string>

class CPatchProcess;
class ConsoleUiHost;

inline constexpr int kExitLoginRefused = 10;    // the input or the login was refused
inline constexpr int kExitGameNotStarted = 11;  // message 41
inline constexpr int kExitNotUpToDate = 12;     // the update did not finish: no login

// Logs `account` in (the remembered name when none is given) with a password read from the
// terminal or standard input, and starts the game. The exit code: 0 once the game runs.
int RunStartCommand(CPatchProcess& app, ConsoleUiHost& host,
                    const std::optional<std::string>& account);
