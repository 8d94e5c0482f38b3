/*
 * Checks how the game is started: the parameter line built from a login reply, the executable
 * chosen by realm gate, and LaunchGame. LaunchGame finds the executable in the system folder in
 * any letter case and runs it there. A fake game records its working folder and arguments to a
 * file, which WaitForGameStart reads back.
 */
#include "launch/game_start.h"

#include <gtest/gtest.h>

#include "common/product_constants.h"
#include "support/fake_game.h"
#include "support/search_path.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GameStart;
using testing_support::WaitForGameStart;
using testing_support::WriteFakeGame;
using Arguments = std::vector<std::string>;

TEST(GameParameters, AreTheLoginValuesJoinedWithoutQuoting) {
  LoginReply reply;
  reply.gameAccount = "abc";
  // 0xFFFFFFFB read as a signed 32-bit value is -5, which is how the line shows it.
  reply.loginNumber = static_cast<std::int32_t>(0xFFFFFFFBu);  // written signed
  reply.authentication = "k9";
  EXPECT_EQ(GameParameters(reply, L"1.2.3.4", 7),
            L"-id abc -num -5 -auth k9 -server 1.2.3.4 -Nation 7 -Language 0");
  EXPECT_EQ(GameExecutableName(L"1.2.3.4"), L"korvantis.exe");
  EXPECT_EQ(GameExecutableName(product::kTestRealmGate), L"korvantis_tr.exe");
}

class LaunchGameTest : public testing::Test {
 protected:
  fs::path Path(const char* relative) const { return folder_.path() / relative; }

  testing_support::TempWorkingFolder folder_;
};

TEST_F(LaunchGameTest, RunsTheGameInItsSystemFolderWithTheParametersSplitAtBlanks) {
  WriteFakeGame(Path("System/Korvantis.exe"), Path("record"));  // found in any letter case
  // Runs of blanks and a trailing blank give no empty arguments.
  ASSERT_TRUE(LaunchGame(L"korvantis.exe", L"-id a  -num 1 -server "));
  const auto start = WaitForGameStart(Path("record"));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->folder, fs::canonical(Path("System")));
  EXPECT_EQ(start->arguments, (Arguments{"-id", "a", "-num", "1", "-server"}));
}

TEST_F(LaunchGameTest, AWindowsExecutableRunsThroughWineWhenThereIsOne) {
  // This file is not a program the system can run, so LaunchGame hands it to the wine found on the
  // search path, with the full path as wine's first argument.
  testing_support::WriteFile(Path("system/korvantis.exe"), "MZ\x90");
  WriteFakeGame(Path("bin/wine"), Path("record"));
  {
    testing_support::ScopedSearchPath path(Path("bin"));
    ASSERT_TRUE(LaunchGame(L"korvantis.exe", L"-id a"));
  }
  const auto start = WaitForGameStart(Path("record"));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->folder, fs::canonical(Path("system")));
  EXPECT_EQ(start->arguments, (Arguments{Path("system/korvantis.exe").string(), "-id", "a"}));

  // Without wine the file is started as it is, which the system refuses.
  testing_support::ScopedSearchPath path(Path("empty"));
  EXPECT_FALSE(LaunchGame(L"korvantis.exe", L"-id a"));
}

TEST_F(LaunchGameTest, AMissingGameIsNotStarted) {
  EXPECT_FALSE(LaunchGame(L"korvantis.exe", L"-id a"));  // no "system" folder
  fs::create_directory(Path("system"));
  // A system folder without the executable also fails.
  EXPECT_FALSE(LaunchGame(L"korvantis.exe", L"-id a"));
}

}  // namespace
