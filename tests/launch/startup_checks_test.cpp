// The start-up checks of the application object: one patcher at a time, none while the game
// runs, and the patcher's own switches.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/patch_process.h"
#include "common/messages/message_table.h"
#include "patch/patcher_identity.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "support/idle_process.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::NamedMutexHolder;
using testing_support::ChildProcess;

// Each test gets a private runtime folder, with permissions of owner only, and XDG_RUNTIME_DIR
// points at it. The named mutexes of these tests are created in that folder; the destructor
// removes the variable again.
class SingleInstanceTest : public testing::Test {
 protected:
  SingleInstanceTest() {
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~SingleInstanceTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  testing_support::TempWorkingFolder folder_;
  // Initialised after folder_, which is declared first, so the path exists to be built from.
  const fs::path runtime_ = folder_.path() / "runtime";
};

// A held patcher name ends the start with message 2 and a held game name with message 3, each in
// an "Error" box followed by one end request with code 0; an unrelated name lets the start go on.
TEST_F(SingleInstanceTest, AnotherPatcherOrARunningGameEndsTheStart) {
  struct Case {
    const char* held;
    std::optional<int> message;
  } cases[] = {{"OnePatcherExecute", 2}, {"Korvantis_Client", 3}, {"Unrelated", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    // The name is held in this same process for the whole case; Owned confirms the hold took.
    const NamedMutexHolder other(c.held, runtime_);
    ASSERT_TRUE(other.Owned());
    testing_support::ScriptedUiHost host;
    {
      CPatchProcess app(host);
      // CheckSingleInstance returns true only when the start may go on.
      EXPECT_EQ(app.CheckSingleInstance(), !c.message);
      // A patcher that goes on holds its name for as long as it lives.
      EXPECT_EQ(platform::IsNamedMutexHeld("OnePatcherExecute", runtime_), true);
    }
    // The app is destroyed by now, so the boxes and end requests are everything it produced.
    if (c.message) {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, GetMessageText(*c.message));
      EXPECT_EQ(host.boxes[0].caption, L"Error");
      EXPECT_EQ(host.endRequests, std::vector<int>{0});
    } else {
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_TRUE(host.endRequests.empty());
    }
  }
  // Once every app is gone, the patcher's name is free again.
  EXPECT_FALSE(platform::IsNamedMutexHeld("OnePatcherExecute", runtime_));
}

// The game usually runs under wine, which keeps the game's mutex to itself: the running process
// is what tells that the game runs.
TEST_F(SingleInstanceTest, ARunningGameProcessEndsTheStart) {
  // The game counts as running only when its executable is the program itself or what a wine
  // loader runs, in any letter case. The same name as a plain argument, or wine running another
  // program, does not count.
  struct Case {
    const char* name;
    std::vector<std::string> commandLine;
    bool gameRuns;
  } cases[] = {
      {"the game", {"korvantis.exe", "-id", "a"}, true},
      {"the test build through wine",
       {"/usr/bin/wine", "C:\\Games\\Korvantis\\system\\KORVANTIS_TR.EXE", "-id", "a"},
       true},
      {"wine's loader on its way to the game",
       {"/usr/lib/wine/wine64-preloader", "/usr/lib/wine/wine64",
        "/home/player/Korvantis/system/korvantis.exe"},
       true},
      {"another program through wine", {"wine", "C:\\Korvantis\\system\\setup.exe"}, false},
      {"the game's name as an argument", {"idle", "korvantis.exe"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The child is started before the patcher is built, so it already runs when
    // CheckSingleInstance looks.
    ChildProcess process = testing_support::StartIdleProcess(c.commandLine);
    testing_support::ScriptedUiHost host;
    {
      CPatchProcess app(host);
      EXPECT_EQ(app.CheckSingleInstance(), !c.gameRuns);
    }
    if (c.gameRuns) {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, GetMessageText(3));
      EXPECT_EQ(host.endRequests, std::vector<int>{0});
    } else {
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_TRUE(host.endRequests.empty());
    }
  }
}

// Switches are split on '=' and only those before the first '@' count. Matching is case-sensitive,
// so "-AT=-FC" sets nothing. Empty pieces and unknown switches such as "-lc" are passed over;
// "-at" sets exitAfterPatch and "-fc" sets skipAssetCheck.
TEST(CommandLine, SwitchesComeBeforeTheFirstAtSignSeparatedByEquals) {
  struct Case {
    const wchar_t* line;
    bool exitAfterPatch;
    bool skipAssetCheck;
  } cases[] = {
      {L"-at=-fc", true, true},     {L"-fc@-at", false, true},  {L"@-at", true, false},
      {L"-at==-lc=x", true, false}, {L"-AT=-FC", false, false}, {L"", false, false},
      {L"-initmake", false, false},  // no file name: nothing to make, start-up goes on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.line));
    testing_support::TempWorkingFolder folder;
    testing_support::ScriptedUiHost host;
    CPatchProcess app(host);
    // True means start-up goes on; none of these lines writes a file or ends the patcher.
    EXPECT_TRUE(app.ParseCommandLine(c.line));
    EXPECT_EQ(app.exitAfterPatch, c.exitAfterPatch);
    EXPECT_EQ(app.skipAssetCheck, c.skipAssetCheck);
    EXPECT_TRUE(host.endRequests.empty());
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
}

// "-initmake=digest.txt" writes the MD5 of the patcher's own executable into digest.txt, asks to
// end with code 0 and returns false; the "-at" that follows is not applied.
TEST(CommandLine, InitmakeWritesTheDigestAndEnds) {
  testing_support::TempWorkingFolder folder;
  testing_support::ScriptedUiHost host;
  CPatchProcess app(host);
  EXPECT_FALSE(app.ParseCommandLine(L"-initmake=digest.txt=-at"));
  EXPECT_EQ(testing_support::ReadFile("digest.txt"), FileMd5Hex(platform::ExecutablePath()));
  EXPECT_EQ(host.endRequests, std::vector<int>{0});
  EXPECT_FALSE(app.exitAfterPatch);
}

}  // namespace
