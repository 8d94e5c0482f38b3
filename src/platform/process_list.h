#pragma once
// The processes running on this machine, as far as this user can see them in /proc.

#include <string_view>

namespace platform {

// True when the executable name of some running process contains `name`, both compared in
// upper case (ASCII letters only), the way the target platform's process snapshot is searched.
// A process's executable name is looked for in two places: its kernel name (/proc/<pid>/comm,
// which the kernel cuts to 15 bytes) and the last component of the first argument of its command
// line, where a program run through wine keeps its full Windows path ("C:\Cafe\HubCafe.exe"), so
// "\" ends a component as "/" does. Processes that end during the search are skipped. An empty
// `name` matches any process, as a search for an empty text does on the target platform.
bool IsProcessRunning(std::wstring_view name);

}  // namespace platform
