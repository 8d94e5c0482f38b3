#include "platform/process_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text_codec.h"
#include "support/child_process.h"
#include "support/idle_process.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::CopyIdleProgram;
using testing_support::StartIdleProcess;
using testing_support::TempWorkingFolder;

bool Running(const std::string& name) {
  return IsProcessRunning(Utf8ToWide(name));
}

// A copy of sleep under a name no other process has: longer than the 15 bytes the kernel keeps
// as the process name, so the full name is only found through the command line.
fs::path DistinctiveSleeper(const TempWorkingFolder& folder, const std::string& name) {
  fs::path copy = folder.path() / name;
  fs::copy_file("/bin/sleep", copy);
  fs::permissions(copy, fs::perms::owner_all);
  return copy;
}

TEST(IsProcessRunning, FindsAStartedProgramByAnyPartOfItsNameIgnoringCase) {
  TempWorkingFolder folder;
  const std::string unique = std::to_string(::getpid());
  const std::string name = "kvprobe" + unique + "-sleeper.bin";
  ChildProcess sleeper(DistinctiveSleeper(folder, name), {(folder.path() / name).string(), "30"});

  struct Case {
    std::string asked;
    bool found;
  } cases[] = {
      {name, true},
      {"KVPROBE" + unique + "-SLEEPER.BIN", true},  // the whole name, past the kernel's 15 bytes
      {"Probe" + unique, true},
      {"kvprobe" + unique + "-sleeper.binx", false},
      {"kvprobe" + unique + "-missing", false},
      {"", true},  // an empty text is part of every name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(Running(c.asked), c.found);
  }

  sleeper.Kill();
  EXPECT_FALSE(Running(name));
  EXPECT_FALSE(Running("Probe" + unique));
}

// Programs run through wine carry their Windows path as the first argument.
TEST(IsProcessRunning, TakesTheLastComponentOfAWindowsStyleFirstArgument) {
  TempWorkingFolder folder;
  const std::string unique = std::to_string(::getpid());
  const std::string exe = "HubCafe" + unique + ".exe";
  ChildProcess cafe(DistinctiveSleeper(folder, "kvs" + unique),
                    {"C:\\Program Files\\Cafe" + unique + "\\" + exe, "30"});

  struct Case {
    std::string asked;
    bool found;
  } cases[] = {
      {"hubcafe" + unique + ".EXE", true},
      {"KVS" + unique, true},  // the kernel's name of the program file
      {"Cafe" + unique + "\\HubCafe", false},
      {"Program Files\\Cafe" + unique, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(Running(c.asked), c.found);
  }
}

// Waits for the child to end without collecting it, which leaves it a zombie.
void WaitUntilEnded(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// The names are this test's own, so that no other process on the machine is taken for them.
TEST(IsProgramRunning, FindsTheProgramRunDirectlyOrThroughWineByItsWholeName) {
  TempWorkingFolder folder;
  const std::string id = std::to_string(::getpid());
  const std::string game = "kvg" + id + ".exe";            // fits the kernel's 15 bytes
  const std::string longGame = "kvgame" + id + "_tr.exe";  // does not
  const std::wstring names[] = {Utf8ToWide(game), Utf8ToWide(longGame)};
  const std::wstring_view wanted[] = {names[0], names[1]};

  struct Case {
    std::string name;
    std::string copy;  // the file the process runs: a copy of the idle program; empty: itself
    std::vector<std::string> arguments;
    bool found;
  } cases[] = {
      {"kernel name", game, {"idle"}, true},
      {"kernel name cut to 15 bytes", longGame, {"idle"}, true},
      {"first argument, letter case aside", "", {"/opt/Game/KVG" + id + ".EXE"}, true},
      {"wine with a Windows path", "", {"wine", "C:\\Games\\system\\" + game, "-id", "a"}, true},
      {"wine's loader behind its launcher",
       "",
       {"/usr/lib/wine/wine64-preloader", "/usr/lib/wine/wine64", "/srv/kv/system/" + longGame},
       true},
      {"a shell running the wine script",
       "wine",
       {"/bin/sh", "/usr/bin/wine", "Z:\\" + game},
       true},
      {"an argument of another program", "", {"less", "/srv/kv/system/" + game}, false},
      {"wine running another program", "", {"wine", "C:\\Games\\" + game + ".bak", game}, false},
      {"a longer name", "", {"/opt/not" + game}, false},
      {"a shorter kernel name", "kvg" + id + ".ex", {"idle"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program =
        c.copy.empty() ? fs::path(IDLE_PROGRAM_PATH) : CopyIdleProgram(folder.path() / c.copy);
    ChildProcess process = StartIdleProcess(c.arguments, program);
    EXPECT_EQ(IsProgramRunning(wanted), c.found);
    process.Kill();
    EXPECT_FALSE(IsProgramRunning(wanted));
    if (!c.copy.empty()) fs::remove(program);
  }
}

// A program that has ended, but whose parent has not collected it yet, no longer runs.
TEST(IsProgramRunning, AnEndedProgramIsNotFound) {
  TempWorkingFolder folder;
  const std::string game = "kvz" + std::to_string(::getpid()) + ".exe";
  const std::wstring name = Utf8ToWide(game);
  const std::wstring_view wanted[] = {name};
  fs::copy_file("/bin/true", folder.path() / game);
  ChildProcess ended(folder.path() / game, {game});
  WaitUntilEnded(ended.pid());
  EXPECT_FALSE(IsProgramRunning(wanted));
  EXPECT_FALSE(IsProcessRunning(name));
}

TEST(ProcessIdentity, TellsTheProcessFromLaterOnesAndEndsWithIt) {
  EXPECT_FALSE(FindProcess(0));
  EXPECT_FALSE(FindProcess(-1));
  ChildProcess idle = StartIdleProcess({"idle"});
  const auto identity = FindProcess(idle.pid());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->pid, idle.pid());
  EXPECT_TRUE(IsStillRunning(*identity));
  // The same id given to a process started at another time is another process.
  EXPECT_FALSE(IsStillRunning({identity->pid, identity->startTime + 1}));

  // Ended but not collected: the id stays taken until the parent collects it.
  ::kill(idle.pid(), SIGKILL);
  WaitUntilEnded(idle.pid());
  EXPECT_FALSE(IsStillRunning(*identity));
  EXPECT_FALSE(FindProcess(idle.pid()));
}

}  // namespace
}  // namespace platform
