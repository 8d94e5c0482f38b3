#pragma once
// The processes running on this machine, as far as this user can see them in /proc. A process
// that has ended but waits for its parent to collect it (a zombie) no longer runs and is never
// found.

#include <cstdint>
#include <optional>
#include <span>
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

// True when one of the programs `fileNames` runs ("game.exe"; whole names, ASCII letters compared
// without regard to case). A process is such a program when
//  - its kernel name is the name, or the name's first 15 bytes when the kernel cut it there;
//  - the last component of its first argument is the name ("/opt/game.exe", "C:\Game\game.exe");
//  - it is wine on its way to the program: its kernel name or first argument is one of wine's
//    loaders ("wine", "wine64", "wine-preloader", "wine64-preloader"), and the first of its
//    further arguments that is no loader ends in the name ("wine C:\Game\game.exe -x",
//    "wine64-preloader wine64 /srv/game/game.exe"; also a shell running the "wine" script).
// Components end at "/" and at "\". An argument that merely names the program for some other
// program ("less game.exe") does not count.
bool IsProgramRunning(std::span<const std::wstring_view> fileNames);

// One running process, told apart from a later process that the system gives the same id.
struct ProcessIdentity {
  int pid = 0;
  std::uint64_t startTime = 0;  // clock ticks after boot, from /proc/<pid>/stat
};

// The running process `pid`; nothing when there is none (or it has ended).
std::optional<ProcessIdentity> FindProcess(int pid);

// Whether that very process still runs: false once it has ended, even when its id was given to
// another process since.
bool IsStillRunning(const ProcessIdentity& process);

}  // namespace platform
