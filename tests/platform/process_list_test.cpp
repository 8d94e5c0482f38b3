#include "platform/process_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/text_codec.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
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

}  // namespace
}  // namespace platform
