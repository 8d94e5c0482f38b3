// The replacement helper: waits for the patcher to end, swaps the executable, starts it.

#include <gtest/gtest.h>

#include <thread>

#include "platform/named_mutex.h"
#include "support/child_process.h"
#include "support/runtime_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadFile;
using testing_support::WriteFile;

class PatcherPatchTest : public testing::Test {
 protected:
  testing_support::TempWorkingFolder folder_;
  testing_support::ScopedRuntimeFolder runtime_{folder_.path() / "runtime"};
};

TEST_F(PatcherPatchTest, ReplacesThePatcherOnceItHasEndedAndStartsIt) {
  WriteFile("Patcher", "#!/bin/sh\necho old\n");
  const std::string replacement = "#!/bin/sh\necho started > started.txt\n";
  WriteFile("patcher2.exe", replacement);
  auto running = std::make_unique<platform::NamedMutexHolder>("OnePatcherExecute");
  ASSERT_TRUE(running->Owned());

  ChildProcess helper(PATCHERPATCH_PATH, {"patcherpatch", "Patcher"});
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

TEST_F(PatcherPatchTest, RefusesNamesOutsideItsFolderAndMissingDownloads) {
  EXPECT_EQ(ChildProcess(PATCHERPATCH_PATH, {"patcherpatch", "../Patcher"}).Wait(), 64);
  EXPECT_EQ(ChildProcess(PATCHERPATCH_PATH, {"patcherpatch", "Patcher"}).Wait(), 66);
  EXPECT_FALSE(fs::exists("Patcher"));
}

}  // namespace
