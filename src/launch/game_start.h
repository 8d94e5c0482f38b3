#pragma once
// Starting the game after a successful login: its command line, its executable in the game's
// "system" folder, and the start itself.

#include <cstddef>
#include <string>
#include <string_view>

#include "launch/login.h"

// What a press of Start led to.
enum class StartOutcome {
  kBusy,            // the patch thread runs: nothing was done
  kPatchRestarted,  // the game may be out of date: the patch thread was asked to run again
  kInputRefused,    // message 47 or 46 was shown
  kLoginFailed,     // the login table's message was shown
  kLaunched,        // the game runs; the end of the process was asked for
  kLaunchFailed,    // message 41 was shown; the end of the process was asked for
};

// The longest command line the game is given. A longer one is refused rather than cut: a cut
// line would carry a broken authentication.
inline constexpr std::size_t kMaxGameParameters = 259;

// "-id <game account> -num <login number> -auth <authentication> -server <gate> -Nation <nation>
// -Language 0", joined without quoting.
std::wstring GameParameters(const LoginReply& reply, std::wstring_view gateAddress, int nation);

// The game's executables in its folder "system": the game, and its test build for the test
// realm.
inline constexpr std::wstring_view kGameExecutable = L"korvantis.exe";
inline constexpr std::wstring_view kTestRealmGameExecutable = L"korvantis_tr.exe";

// kGameExecutable, or kTestRealmGameExecutable when the gate is the test realm's.
std::wstring_view GameExecutableName(std::wstring_view gateAddress);

// Starts `executableName` of the folder "system" (names matched without regard to ASCII case)
// with that folder as its working folder and `parameters` split at blanks as its arguments,
// without waiting for it. A Windows executable (its first bytes "MZ") runs through `wine` when
// wine is on the PATH; anything else runs directly. False when it could not be started.
bool LaunchGame(std::wstring_view executableName, std::wstring_view parameters);
