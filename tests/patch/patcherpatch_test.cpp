// The replacement helper: waits for the patcher to end, swaps the executable, starts it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "platform/digest.h"
#include "platform/named_mutex.h"
#include "support/child_process.h"
#include "support/idle_process.h"
#include "support/runtime_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadFile;
using testing_support::StartIdleProcess;
using testing_support::WriteFile;

// Bounds the waits for a helper that should end, so that a hanging one fails instead of hanging.
constexpr auto kPatience = 20s;

// The new patcher: when started, it leaves "started.txt" in its working folder.
constexpr std::string_view kReplacement = "#!/bin/sh\necho started > started.txt\n";

// The digest the patcher hands over with a checked download of `bytes`.
std::string Sha256(std::string_view bytes) {
  platform::Digest digest(platform::DigestKind::kSha256);
  digest.Update(bytes);
  return digest.HexDigest();
}

class PatcherPatchTest : public testing::Test {
 protected:
  // The helper looks at the patcher every 10 ms instead of every 500.
  PatcherPatchTest() { ::setenv("KORVANTIS_PATCHERPATCH_POLL_MS", "10", 1); }
  ~PatcherPatchTest() override { ::unsetenv("KORVANTIS_PATCHERPATCH_POLL_MS"); }

  ChildProcess StartHelper(const fs::path& executable, pid_t patcher) {
    return ChildProcess(PATCHERPATCH_PATH, {"patcherpatch", executable.string(),
                                            Sha256(kReplacement), std::to_string(patcher)});
  }

  // Whether the new patcher shows up within `patience`.
  static bool NewPatcherStarts(std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!fs::exists("started.txt") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return ReadFile("started.txt") == "started\n";
  }

  testing_support::TempWorkingFolder folder_;
  testing_support::ScopedRuntimeFolder runtime_{folder_.path() / "runtime"};
};

TEST_F(PatcherPatchTest, ReplacesThePatcherOnceItHasEndedAndStartsIt) {
  WriteFile("Patcher", "#!/bin/sh\necho old\n");
  const std::string replacement = "#!/bin/sh\necho started > started.txt\n";
  WriteFile("patcher2.exe", replacement);
  auto running = std::make_unique<platform::NamedMutexHolder>("OnePatcherExecute");
  ASSERT_TRUE(running->Owned());

  ChildProcess helper(PATCHERPATCH_PATH, {"patcherpatch", "Patcher", Sha256(replacement)});
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(ReadFile("Patcher"), "#!/bin/sh\necho old\n");  // still waiting for the patcher
  running.reset();                                          // the patcher ends
  EXPECT_EQ(helper.Wait(), 0);

  EXPECT_EQ(ReadFile("Patcher"), replacement);
  EXPECT_NE(fs::status("Patcher").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_FALSE(fs::exists("patcher2.exe"));
  for (int i = 0; i < 250 && !fs::exists("started.txt"); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ReadFile("started.txt"), "started\n");
  EXPECT_NE(ReadFile("patcherpatch.log").find("replaced Patcher"), std::string::npos);
}

// The player may keep the patcher open for hours. There is no limit to show the end of; what a
// test can show is that the helper keeps waiting through a hundred looks at a patcher that
// holds no lock (one that could not set it up), and goes on once that process ends.
TEST_F(PatcherPatchTest, WaitsForThePatcherProcessForAsLongAsItRuns) {
  WriteFile("Patcher", "old");
  WriteFile("patcher2.exe", kReplacement);
  ChildProcess patcher = StartIdleProcess({"Patcher"});
  ChildProcess helper = StartHelper(folder_.path() / "Patcher", patcher.pid());

  EXPECT_EQ(helper.WaitAtMost(1s), std::nullopt);
  EXPECT_EQ(ReadFile("Patcher"), "old");
  EXPECT_TRUE(fs::exists("patcher2.exe"));

  patcher.Kill();
  EXPECT_EQ(helper.WaitAtMost(kPatience), 0);
  EXPECT_EQ(ReadFile("Patcher"), kReplacement);
  EXPECT_TRUE(NewPatcherStarts());
}

// An id that names no running process means the patcher has ended: the helper goes on at once,
// whether the patcher's parent has collected it yet or not.
TEST_F(PatcherPatchTest, APatcherThatHasEndedIsNotWaitedFor) {
  for (const bool collected : {true, false}) {
    SCOPED_TRACE(collected ? "collected" : "not yet collected");
    WriteFile("Patcher", "old");
    WriteFile("patcher2.exe", kReplacement);
    ChildProcess patcher = StartIdleProcess({"Patcher"});
    const pid_t pid = patcher.pid();
    if (collected) {
      patcher.Kill();
    } else {
      ::kill(pid, SIGKILL);
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    }
    ChildProcess helper = StartHelper(folder_.path() / "Patcher", pid);
    EXPECT_EQ(helper.WaitAtMost(kPatience), 0);
    EXPECT_EQ(ReadFile("Patcher"), kReplacement);
  }
}

// patcher-cli with --game-dir: the executable lies in the program's folder, the download in the
// game folder, where the helper works.
TEST_F(PatcherPatchTest, ReplacesTheExecutableInItsOwnFolderFromTheGameFolder) {
  const fs::path program = folder_.path() / "program" / "patcher-cli";
  WriteFile(program, "old");
  WriteFile("patcher2.exe", kReplacement);
  ChildProcess patcher = StartIdleProcess({"patcher-cli"});
  ChildProcess helper = StartHelper(program, patcher.pid());
  patcher.Kill();

  EXPECT_EQ(helper.WaitAtMost(kPatience), 0);
  EXPECT_EQ(ReadFile(program), kReplacement);
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), {}), 1);
  EXPECT_FALSE(fs::exists("patcher2.exe"));
  EXPECT_NE(ReadFile("patcherpatch.log").find("replaced " + program.string()), std::string::npos);
  EXPECT_TRUE(NewPatcherStarts());  // in the game folder
}

// The patcher ended by starting the game. A new patcher would only meet the running game, so
// the executable is replaced and nothing is started. The game's lock, in this test's own runtime
// folder, stands for the game here, so that no other test run on the machine sees this game; the
// start-up checks show that a game process under wine counts as well.
TEST_F(PatcherPatchTest, StartsNoNewPatcherBesideTheRunningGame) {
  WriteFile("Patcher", "old");
  WriteFile("patcher2.exe", kReplacement);
  ChildProcess patcher = StartIdleProcess({"Patcher"});
  ChildProcess helper = StartHelper(folder_.path() / "Patcher", patcher.pid());
  const platform::NamedMutexHolder game("Korvantis_Client");
  ASSERT_TRUE(game.Owned());
  patcher.Kill();

  EXPECT_EQ(helper.WaitAtMost(kPatience), 0);
  EXPECT_EQ(ReadFile("Patcher"), kReplacement);
  EXPECT_FALSE(fs::exists("patcher2.exe"));
  EXPECT_NE(ReadFile("patcherpatch.log").find("no new patcher is started"), std::string::npos);
  EXPECT_FALSE(NewPatcherStarts(500ms));
}

// The file the patcher checked is the only one the helper installs: "patcher2.exe" replaced
// while the helper waits (by a later run's download, or by anyone who can write the game
// folder) is refused and the old patcher stays.
TEST_F(PatcherPatchTest, InstallsNothingButTheFileThePatcherChecked) {
  WriteFile("Patcher", "old");
  WriteFile("patcher2.exe", kReplacement);
  ChildProcess patcher = StartIdleProcess({"Patcher"});
  ChildProcess helper = StartHelper(folder_.path() / "Patcher", patcher.pid());
  WriteFile("tampered", "#!/bin/sh\necho tampered > started.txt\n");
  fs::rename("tampered", "patcher2.exe");
  patcher.Kill();

  EXPECT_EQ(helper.WaitAtMost(kPatience), 65);
  EXPECT_EQ(ReadFile("Patcher"), "old");
  EXPECT_FALSE(fs::exists("started.txt"));
  EXPECT_NE(ReadFile("patcherpatch.log").find("patcher2.exe is not the checked download"),
            std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Patcher", "patcher2.exe", "patcherpatch.log"}));
}

// The old patcher stays until the new one has shown that it starts: one that fails at start,
// crashes or hangs is replaced by the old one again, which is started and told (through
// "patcher.rejected") not to fetch the same build again.
TEST_F(PatcherPatchTest, ANewPatcherThatDoesNotStartIsReplacedByTheOldOne) {
  ::setenv("KORVANTIS_PATCHERPATCH_TRIAL_MS", "1000", 1);
  const std::string old = "#!/bin/sh\necho old > old-started.txt\n";
  struct Case {
    const char* name;
    std::string script;
    bool reverted;
    const char* logSays;
  } cases[] = {
      {"exits with 1", "#!/bin/sh\nexit 1\n", true, "the new patcher ended with 1"},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", true, "ended by signal 11"},
      {"hangs", "#!/bin/sh\nexec sleep 60\n", true, "did not start within 1000 ms"},
      {"shows its window and runs on", "#!/bin/sh\nrm patcher.trial\nexec sleep 2\n", false,
       "with patcher2.exe and started it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file : {"old-started.txt", "patcher.rejected", "patcherpatch.log"})
      fs::remove(file);
    WriteFile("Patcher", old);
    fs::permissions("Patcher", fs::perms::owner_all);
    WriteFile("patcher2.exe", c.script);
    ChildProcess helper(PATCHERPATCH_PATH, {"patcherpatch", "Patcher", Sha256(c.script)});
    EXPECT_EQ(helper.WaitAtMost(kPatience), c.reverted ? 70 : 0);
    EXPECT_NE(ReadFile("patcherpatch.log").find(c.logSays), std::string::npos)
        << ReadFile("patcherpatch.log");
    EXPECT_FALSE(fs::exists("Patcher.old"));
    EXPECT_FALSE(fs::exists("patcher.trial"));
    EXPECT_EQ(ReadFile("Patcher"), c.reverted ? old : c.script);
    platform::Digest md5(platform::DigestKind::kMd5);
    md5.Update(c.script);
    EXPECT_EQ(ReadFile("patcher.rejected"), c.reverted ? md5.HexDigest() : "");
    if (c.reverted) {
      for (int i = 0; i < 250 && !fs::exists("old-started.txt"); ++i)
        std::this_thread::sleep_for(20ms);
      EXPECT_EQ(ReadFile("old-started.txt"), "old\n");
    }
  }
  ::unsetenv("KORVANTIS_PATCHERPATCH_TRIAL_MS");
}

TEST_F(PatcherPatchTest, RefusesNamesOutsideItsFolderAndMissingDownloads) {
  const std::string sha256 = Sha256(kReplacement);
  EXPECT_EQ(ChildProcess(PATCHERPATCH_PATH, {"patcherpatch", "../Patcher", sha256}).Wait(), 64);
  EXPECT_EQ(ChildProcess(PATCHERPATCH_PATH, {"patcherpatch", "Patcher", sha256}).Wait(), 66);
  EXPECT_FALSE(fs::exists("Patcher"));
}

TEST_F(PatcherPatchTest, RefusesBadArguments) {
  WriteFile("Patcher", "old");
  WriteFile("patcher2.exe", "new");
  const std::string sha256 = Sha256("new");
  std::string upper = sha256;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const std::vector<std::vector<std::string>> cases = {
      {"patcherpatch"},
      {"patcherpatch", "Patcher"},
      {"patcherpatch", "sub/Patcher", sha256},
      {"patcherpatch", ".", sha256},
      {"patcherpatch", "/", sha256},
      {"patcherpatch", "Patcher", sha256.substr(1)},
      {"patcherpatch", "Patcher", sha256 + "0"},
      {"patcherpatch", "Patcher", upper},
      {"patcherpatch", "Patcher", "g" + sha256.substr(1)},
      {"patcherpatch", "Patcher", "1"},
      {"patcherpatch", "Patcher", sha256, "12x"},
      {"patcherpatch", "Patcher", sha256, "0"},
      {"patcherpatch", "Patcher", sha256, "-5"},
      {"patcherpatch", "Patcher", sha256, "1", "2"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EQ(ChildProcess(PATCHERPATCH_PATH, arguments).WaitAtMost(kPatience), 64);
  }
  EXPECT_EQ(ReadFile("Patcher"), "old");
}

}  // namespace
