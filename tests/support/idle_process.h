#pragma once
// Processes that look like other programs, for the tests of the process list: the idle program
// (idle_program.cpp) started with any argument list, under its own file name or a copy's.

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace testing_support {

// A copy of the idle program at `path`: the kernel names a process by the file it runs.
inline std::filesystem::path CopyIdleProgram(const std::filesystem::path& path) {
  std::filesystem::copy_file(IDLE_PROGRAM_PATH, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The idle program (or `program`, a copy of it) with `arguments` as its whole command line.
inline ChildProcess StartIdleProcess(std::vector<std::string> arguments,
                                     const std::filesystem::path& program = IDLE_PROGRAM_PATH) {
  return ChildProcess(program, std::move(arguments));
}

}  // namespace testing_support
