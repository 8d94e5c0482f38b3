#pragma once
// Keeping the patcher itself current: its settings file and its executable.

#include <string>

class PatchSession;

// Fetches the server's settings file; when its settings version differs from the one in use,
// installs it in place of the local settings and returns true (the caller then reloads the
// connection settings). Throws eThrowType::kNoConnection or kFailed.
bool PatcherConfigCheck(PatchSession& app);

// Compares the running executable's digest with the server's "patcher.id" and, when they
// differ, fetches and hands over the new executable. An unreachable check server skips the
// check. Throws eThrowType::kFailed.
void PatcherCheck(PatchSession& app);

// Downloads the patcher executable as "patcher2.exe" into the working folder (the game folder),
// verifies it against `expectedDigest` and starts the replacement helper found beside the running
// executable, working in the game folder; the helper replaces the executable once this process
// has ended. Nothing happens while the self-update is switched off. Throws
// eThrowType::kNoConnection or kFailed.
void PatcherPatch(PatchSession& app, const std::string& expectedDigest);
