#pragma once
// Keeping the patcher itself current: its settings file and its executable.

#include <string>

class PatchSession;

namespace self_update {
// While a new patcher proves it starts, this file in the game folder waits for it to remove it.
inline constexpr const char* kTrialMarker = "patcher.trial";
// The MD5 digest (as "patcher.id" gives it) of a patcher that did not start here and was put back:
// it is not fetched again until the server publishes another.
inline constexpr const char* kRejectedDigest = "patcher.rejected";
}  // namespace self_update

// Called by a patcher once it has started well (its window shown, or its settings read): ends the
// trial of a new patcher that the replacement helper watches.
void ConfirmHealthyStart();

// Fetches the server's settings file; when its settings version differs from the one in use,
// installs it in place of the local settings and returns true (the caller then reloads the
// connection settings). Throws eThrowType::kNoConnection or kFailed.
bool PatcherConfigCheck(PatchSession& app);

// Compares the running executable's digest with the server's "patcher.id" and, when they
// differ, fetches and hands over the new executable. An unreachable check server skips the
// check. Throws eThrowType::kFailed.
void PatcherCheck(PatchSession& app);

// Downloads the patcher executable under a temporary name into the working folder (the game
// folder), checks it against `expectedDigest` (and, with a signed release, against its signed
// size and SHA-256), names it "patcher2.exe" and starts the replacement helper found beside the
// running executable, working in the game folder and told the SHA-256 of the file it may install;
// the helper replaces the executable once this process has ended. A failed download or check
// leaves neither file behind. Nothing happens while the self-update is switched off, nor (one log
// line) in a program that is not the published patcher, or lies outside the game folder or in a
// read-only one. Throws
// eThrowType::kNoConnection or kFailed.
void PatcherPatch(PatchSession& app, const std::string& expectedDigest);
