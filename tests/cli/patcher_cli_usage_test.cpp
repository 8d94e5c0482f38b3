// patcher-cli's --help, --version and usage errors, and where it finds the game folder.

#include <gtest/gtest.h>

#include <regex>

#include "cli/patcher_cli_fixture.h"
#include "common/build_info.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::PatcherCliTest;
using testing_support::ReadFile;
using testing_support::TempWorkingFolder;

// Holds the exit code and the two output streams separately, so a test can tell which stream a
// text went to.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs `program` with argv[0] set to "patcher-cli" and writes standard output and error to "out"
// and "err" in `scratch`, reading both back after the exit. A later run in the same scratch folder
// reuses those names.
Outcome RunCli(const fs::path& program, const fs::path& scratch,
               const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
  std::vector<std::string> all = {"patcher-cli"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  ChildProcess cli(
      program, all,
      {.output = scratch / "out", .error = scratch / "err", .environment = environment});
  const int code = cli.Wait();
  return {code, ReadFile(scratch / "out"), ReadFile(scratch / "err")};
}

// Help and version exit 0 and write only to standard output; usage errors exit 64 and write only
// to standard error. --help before valid switches wins, but an unknown switch anywhere beside it
// still fails. A bad --limit-rate value is named with the switch instead of printing the whole
// usage.
TEST(PatcherCliUsage, HelpAndVersionOnStandardOutputUsageErrorsOnStandardError) {
  TempWorkingFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
  } cases[] = {
      {"help", {"--help"}, 0, "Usage: patcher-cli [--game-dir DIR]", ""},
      {"help before anything else", {"--help", "--start", "-at"}, 0, "Usage: patcher-cli", ""},
      {"version", {"--version"}, 0, "patcher-cli 1.2.3.50b (commit ", ""},
      {"an unknown switch", {"--frobnicate"}, 64, "", "Usage: patcher-cli [--game-dir DIR]"},
      {"an unknown switch beside --help", {"--help", "--frobnicate"}, 64, "", "Usage: "},
      {"--game-dir without its folder", {"--game-dir"}, 64, "", "Usage: "},
      {"--account without its name", {"--start", "--account"}, 64, "", "Usage: "},
      // A wrong value is named, without the whole usage.
      {"a rate that is none",
       {"--limit-rate", "20MB"},
       64,
       "",
       "patcher-cli: --limit-rate: \"20MB\" is no rate: "},
      {"a rate below the stall rules",
       {"--limit-rate", "500"},
       64,
       "",
       "patcher-cli: --limit-rate: \"500\" is below the slowest limit, 4K (4096 bytes a second)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunCli(PATCHER_CLI_PATH, folder.path(), c.arguments);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(outcome.out.starts_with(c.out)) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(c.err)) << outcome.err;
    // starts_with("") is always true, so these two checks are what make an empty expectation mean
    // that the stream stayed empty.
    EXPECT_EQ(outcome.out.empty(), std::string(c.out).empty()) << outcome.out;
    EXPECT_EQ(outcome.err.empty(), std::string(c.err).empty()) << outcome.err;
  }
}

// The output must equal the build's own VersionLine exactly, and its commit must be 7 to 40
// hexadecimal digits or the word "unknown".
TEST(PatcherCliUsage, VersionNamesTheVersionAndTheCommitTheBuildWasConfiguredFrom) {
  TempWorkingFolder folder;
  const Outcome outcome = RunCli(PATCHER_CLI_PATH, folder.path(), {"--version"});
  EXPECT_EQ(outcome.out, VersionLine("patcher-cli") + "\n");
  EXPECT_TRUE(std::regex_match(
      outcome.out, std::regex(R"(patcher-cli 1\.2\.3\.50b \(commit ([0-9a-f]{7,40}|unknown)\)\n)")))
      << outcome.out;
}

// The manual page is made from --help, so whatever --help lists is documented.
TEST(PatcherCliUsage, HelpListsEverySwitchExitCodeVariableAndFile) {
  TempWorkingFolder folder;
  const std::string help = RunCli(PATCHER_CLI_PATH, folder.path(), {"--help"}).out;
  // Cuts the help from "\n<heading>\n" up to the next blank line, or to the end. For example,
  // "x\nFiles:\n  patch.id\n\nMore" gives "\nFiles:\n  patch.id". A missing heading yields an
  // empty string, so every lookup below fails and prints it.
  const auto section = [&help](const std::string& heading) {
    const auto start = help.find("\n" + heading + "\n");
    if (start == std::string::npos) return std::string();
    const auto end = help.find("\n\n", start + 1);
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  const std::string options = section("Options:");
  for (const char* option :
       {"--game-dir DIR", "--location N", "--yes", "--trace", "--start", "--account NAME",
        "--limit-rate RATE", "--help", "--version", "-at", "-fc", "-initmake=FILE"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(options.find(option), std::string::npos) << options;
  }
  const std::string codes = section("*Exit status*");
  // Each code must open a line with two spaces of indent and be followed by at least one space,
  // then a word. The space required after the digits keeps "  10 " from satisfying the check for
  // 1.
  for (int code : {0, 1, 2, 3, 10, 11, 12, 64, 65, 66, 75, 78, 255}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(std::regex_search(codes, std::regex("\n  " + std::to_string(code) + " +\\w")))
        << codes;
  }
  const std::string environment = section("Environment:");
  for (const char* variable :
       {"KORVANTIS_GAME_DIR", "XDG_RUNTIME_DIR", "KORVANTIS_PATCHERPATCH_POLL_MS"}) {
    SCOPED_TRACE(variable);
    EXPECT_NE(environment.find(variable), std::string::npos) << environment;
  }
  const std::string files = section("Files:");
  for (const char* file :
       {"PatcherConfig.ini", "patcherconfig.bin", "Config.ini", "UserInfo.ini", "PatcherLog.txt",
        "__noupdate_patcher__.ini", "patch.id", "system/korvantis.exe", "patcherpatch.log"}) {
    SCOPED_TRACE(file);
    EXPECT_NE(files.find(file), std::string::npos) << files;
  }
}

// --game-dir, then KORVANTIS_GAME_DIR, then the program's own folder.
TEST_F(PatcherCliTest, TheGameFolderComesFromTheSwitchThenTheEnvironmentThenItsOwnFolder) {
  // A copy of the program in a folder without settings: run from there, it stops at them.
  const fs::path program = folder_.path() / "program";
  // This copy sits in a folder without settings. Whenever the search falls back to the program's
  // own folder, the run stops with 78 instead of touching game_.
  fs::create_directories(program);
  fs::copy_file(PATCHER_CLI_PATH, program / "patcher-cli");
  const fs::path missing = folder_.path() / "no-such-folder";
  // The rows check each route in turn. The variable alone reaches game_. The switch beats a
  // variable that names a missing folder. A missing folder from either source exits 66. An empty
  // or absent variable falls back to the program's folder and exits 78.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int code;
  } cases[] = {
      {"the variable", {"--yes"}, {"KORVANTIS_GAME_DIR=" + game_.string()}, 0},
      {"the switch before the variable",
       {"--yes", "--game-dir", game_.string()},
       {"KORVANTIS_GAME_DIR=" + missing.string()},
       0},
      {"a variable naming no folder", {"--yes"}, {"KORVANTIS_GAME_DIR=" + missing.string()}, 66},
      {"a switch naming no folder", {"--yes", "--game-dir", missing.string()}, {}, 66},
      {"an empty variable: the program's folder", {"--yes"}, {"KORVANTIS_GAME_DIR="}, 78},
      {"no variable: the program's folder", {"--yes"}, {"KORVANTIS_GAME_DIR"}, 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The game folder is rebuilt at 1.0.0 for each case, because a successful row brings it to
    // 1.0.3.
    fs::remove_all(game_);
    testing_support::WriteGameFolder(game_, server_.port(), peer_.port());
    const Outcome outcome =
        RunCli(program / "patcher-cli", folder_.path(), c.arguments, c.environment);
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    // Only a run that exited 0 may have updated game_. program/patch.id must never appear, which
    // shows that no run patched the program's own folder.
    EXPECT_EQ(ReadFile(game_ / "patch.id"), c.code == 0 ? "1.0.3" : "1.0.0");
    EXPECT_FALSE(fs::exists(program / "patch.id"));
  }
}

}  // namespace
