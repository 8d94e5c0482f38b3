// The window program's own switches, taken out of its command line before Qt and the patcher
// read the rest; and the game folder they lead to.

#include "app/window_switches.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/game_folder.h"
#include "platform/process.h"

namespace {

// Each case lists what follows the program's name, the folder and flags the parser must report,
// and what it must hand on unchanged and in order. The rows show that the last --game-dir wins,
// that the word after --game-dir is taken as the folder even when it looks like a switch ("--help"
// becomes the folder), and that a trailing --game-dir sets badUsage while the arguments before it
// still pass.
TEST(WindowSwitches, OwnSwitchesAreTakenOutAndTheRestKeepsItsOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    std::optional<std::string> gameFolder;
    bool help, version, badUsage;
    std::vector<std::string> rest;  // after the program's name
  } cases[] = {
      {"nothing", {}, {}, false, false, false, {}},
      {"the patcher's switches pass",
       {"-at", "-fc@-at"},
       {},
       false,
       false,
       false,
       {"-at", "-fc@-at"}},
      {"a game folder among them",
       {"-at", "--game-dir", "/games/k", "-platform", "xcb"},
       "/games/k",
       false,
       false,
       false,
       {"-at", "-platform", "xcb"}},
      {"the last game folder wins",
       {"--game-dir", "a", "--game-dir", "b"},
       "b",
       false,
       false,
       false,
       {}},
      {"a folder that looks like a switch is a folder",
       {"--game-dir", "--help"},
       "--help",
       false,
       false,
       false,
       {}},
      {"help and version", {"--version", "-fc", "--help"}, {}, true, true, false, {"-fc"}},
      {"--game-dir without its folder", {"-at", "--game-dir"}, {}, false, false, true, {"-at"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> all = {"Patcher"};
    all.insert(all.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which is not resized after this loop, so the pointers
    // stay valid for the parse. data() on a non-const string gives the char* that argv needs.
    for (auto& argument : all) argv.push_back(argument.data());
    const WindowSwitches switches = ParseWindowSwitches(static_cast<int>(argv.size()), argv.data());
    // A case without a folder compares against nullopt; a case with one compares against the path
    // built from its string.
    EXPECT_EQ(switches.gameFolder,
              c.gameFolder ? std::optional<std::filesystem::path>(*c.gameFolder) : std::nullopt);
    EXPECT_EQ(switches.help, c.help);
    EXPECT_EQ(switches.version, c.version);
    EXPECT_EQ(switches.badUsage, c.badUsage);
    std::vector<std::string> rest = {"Patcher"};
    rest.insert(rest.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(switches.rest, rest);
  }
}

// The order under test: the switch beats the variable, the variable beats the folder of the
// running executable, and an empty variable counts as unset.
TEST(GameFolder, TheSwitchThenTheEnvironmentThenTheProgramsFolder) {
  const std::filesystem::path own = platform::ExecutablePath().parent_path();
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> fromSwitch;
    const char* variable;  // null: not set
    std::filesystem::path expected;
  } cases[] = {
      {"the switch", "/from/switch", "/from/variable", "/from/switch"},
      {"the variable", {}, "/from/variable", "/from/variable"},
      {"an empty variable is no variable", {}, "", own},
      {"neither", {}, nullptr, own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // setenv changes this test process's own environment. The variable is unset again after each
    // case so that neither a later case nor another test inherits it.
    const std::string name(kGameFolderVariable);
    if (c.variable != nullptr) {
      ::setenv(name.c_str(), c.variable, 1);
    } else {
      ::unsetenv(name.c_str());
    }
    EXPECT_EQ(ChooseGameFolder(c.fromSwitch), c.expected);
    ::unsetenv(name.c_str());
  }
}

}  // namespace
