/*
 * Tests the process log and the console buffer. LogPrint lines get a time stamp and are kept in
 * order in Tq::ProcessLog, long messages are cut, and wide DebugPrintW traces stay out of the log.
 * ConsoleOutput caps its lines and keeps appends from two threads. WriteLogFile writes
 * PatcherLog.txt only when UserInfo.ini holds LOG=1. The fixture clears the shared process log
 * before and after each test, so that no lines carry over between tests.
 */
#include "common/log/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "common/log/console_output.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

class LogTest : public testing::Test {
 protected:
  void SetUp() override { Tq::ProcessLog().Clear(); }
  void TearDown() override { Tq::ProcessLog().Clear(); }
};

TEST_F(LogTest, LinesAreTimeStampedAndKeptInOrder) {
  LogPrint("[%s]-[%d] throw failed\n", "AssetPatch::Do", 120);
  LogPrint("[%s] %s\n", "XIni::Open", "PatcherConfig.ini");
  const auto lines = Tq::ProcessLog().Lines();
  ASSERT_EQ(lines.size(), 2u);
  // Each stored line ends in two newlines: the message's own "\n" and one more added by the log.
  // The stamp is the date and time followed by " | ".
  const std::regex stamped(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| \[AssetPatch::Do\]-\[120\] throw failed\n\n)");
  EXPECT_TRUE(std::regex_match(lines[0], stamped)) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("| [XIni::Open] PatcherConfig.ini\n\n"));
}

TEST_F(LogTest, LongMessagesAreCutAt1023Bytes) {
  const std::string longText(5000, 'x');
  LogPrint("%s", longText.c_str());
  const std::string line = Tq::ProcessLog().Lines().at(0);
  // With 5000 bytes in, the stored length is a time stamp's length, plus the 1023 bytes kept, plus
  // the one newline the log adds.
  EXPECT_EQ(line.size(), LogTimeStamp(0).size() + 1023 + 1);
}

TEST_F(LogTest, WideTracesNeverReachTheLog) {
  DebugPrintW(L"[%ls] dont' patcher.exe\n", L"PatcherCheck");
  DebugPrintW(L"%ls", std::wstring(3000, L'w').c_str());  // longer than the buffer
  EXPECT_TRUE(Tq::ProcessLog().Lines().empty());
}

TEST(ConsoleOutput, DropsTheOldestLinesBeyondItsCapacityAndSaysSo) {
  Tq::ConsoleOutput log(3);
  for (int i = 0; i < 5; ++i) log.Append("line " + std::to_string(i) + "\n");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[log] 2 earlier lines dropped\n", "line 2\n",
                                                   "line 3\n", "line 4\n"}));
}

TEST(ConsoleOutput, TwoThreadsAppendWithoutLosingLines) {
  Tq::ConsoleOutput log;
  auto writer = [&log](char tag) {
    for (int i = 0; i < 2000; ++i) log.Append(std::string(1, tag));
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  // All 2000 appends from each thread must be kept, so the default capacity holds at least 4000
  // lines.
  EXPECT_EQ(log.Lines().size(), 4000u);
}

// The test runs in a temporary working folder, so bare file names point into it. With no LOG entry
// the old file is deleted. LOG=0 also deletes a file whose name differs only in case. With LOG=1
// the old contents are replaced by every line logged since the fixture cleared the log, the first
// run's line included.
TEST_F(LogTest, LogFileIsWrittenOnlyWhenTheUserAsksForIt) {
  TempWorkingFolder folder;
  WriteFile("PatcherLog.txt", "lines of an earlier run\n");
  LogPrint("first run\n");
  WriteLogFile();
  EXPECT_FALSE(std::filesystem::exists("PatcherLog.txt"));  // LOG absent: old file deleted

  WriteFile("UserInfo.ini", "[USER_INFO]\r\nLOG=0\r\n");
  WriteFile("patcherlog.TXT", "old\n");
  WriteLogFile();
  EXPECT_FALSE(std::filesystem::exists("patcherlog.TXT"));

  WriteFile("UserInfo.ini", "[USER_INFO]\r\nLOG=1\r\n");
  WriteFile("PatcherLog.txt", "lines of an earlier run\n");
  LogPrint("second line\n");
  WriteLogFile();
  const std::string text = ReadFile("PatcherLog.txt");
  EXPECT_EQ(text.find("earlier run"), std::string::npos);
  EXPECT_NE(text.find("| first run\n\n"), std::string::npos);
  EXPECT_NE(text.find("| second line\n\n"), std::string::npos);
}

}  // namespace
