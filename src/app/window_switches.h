#pragma once
// The switches of the window program that are its own, taken out of its command line before Qt
// and the patcher see the rest: --game-dir DIR, --help and --version.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct WindowSwitches {
  std::optional<std::filesystem::path> gameFolder;
  bool help = false;
  bool version = false;
  bool badUsage = false;  // --game-dir without a folder
  // Everything else in its order, the program's name first: Qt's options and the patcher's
  // own switches ("-at", "-fc@-at", "-initmake=FILE").
  std::vector<std::string> rest;
};

WindowSwitches ParseWindowSwitches(int argc, char** argv);
