#pragma once
// A game executable for tests: a shell script that records the folder it was started in and each
// argument it was given, one per line, into a file, and ends.

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

struct GameStart {
  std::filesystem::path folder;
  std::vector<std::string> arguments;
};

// Writes the script at `executable` (executable by its owner); it records into `record`. The
// record appears whole, by a rename, so a reader never sees half of it.
inline void WriteFakeGame(const std::filesystem::path& executable,
                          const std::filesystem::path& record) {
  const std::string target = std::filesystem::absolute(record).string();
  WriteFile(executable,
            "#!/bin/sh\n"
            "{ pwd; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } > '" +
                target +
                ".part'\n"
                "/bin/mv '" +
                target + ".part' '" + target + "'\n");
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
}

// The recorded start, once the game has written it; nothing when no record shows up within
// `patience` (the game runs detached, so its record comes some time after the start).
inline std::optional<GameStart> WaitForGameStart(
    const std::filesystem::path& record,
    std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!std::filesystem::exists(record)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  GameStart start;
  std::string text = ReadFile(record);
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    if (begin == 0) {
      start.folder = line;
    } else {
      start.arguments.push_back(line);
    }
  }
  return start;
}

}  // namespace testing_support
