#pragma once
// The running process: its executable, its id and its working folder.

#include <filesystem>

namespace platform {

// The full path of the running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path ExecutablePath();

// The running process's id.
int CurrentProcessId();

// Makes the folder of the running executable the working directory; nothing happens when the
// executable's path is unknown. Returns false when the change failed.
bool EnterExecutableFolder();

}  // namespace platform
