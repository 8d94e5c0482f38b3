// patcher-cli as a player's script would run it, against a release on a test server.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "cli/patcher_cli_fixture.h"
#include "common/product_constants.h"
#include "config/settings_cipher.h"
#include "platform/named_mutex.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::PatcherCliTest;
using testing_support::ReadFile;
using testing_support::TestHttpServer;

// The folder's partial downloads, in bytes.
std::uintmax_t PartialBytes(const fs::path& game) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(game, ec)) {
    if (entry.path().filename().string().starts_with("r_")) bytes += fs::file_size(entry, ec);
  }
  return bytes;
}

TEST_F(PatcherCliTest, BringsTheGameUpToDate) {
  ChildProcess cli = Start();
  EXPECT_EQ(cli.Wait(), 0);
  EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.3");
  EXPECT_EQ(ReadFile(game_ / "data/build.txt"), "build 3");
  EXPECT_EQ(ReadFile(game_ / "data/old.txt"), "kept");
}

TEST_F(PatcherCliTest, AKilledRunIsResumedWithARange) {
  TestHttpServer::Fault slow;
  slow.stallAfter = 300'000;
  slow.stall = 30s;
  server_.SetFault("/patch/1.0.2/GameData.zip", slow);
  {
    ChildProcess cli = Start();
    // The first archive's own partial file passes the mark too, on its way to completion; the
    // stalled one is the partial file that is left once the first version is applied.
    const auto stalled = [&] {
      return ReadFile(game_ / "patch.id") == "1.0.1" && PartialBytes(game_) >= slow.stallAfter;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!stalled() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(PartialBytes(game_), slow.stallAfter);
    cli.Kill();  // SIGKILL: no destructor, no clean-up
  }
  EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.1");  // the first archive is fully applied

  server_.ClearFaults();
  ChildProcess again = Start();
  EXPECT_EQ(again.Wait(), 0);
  EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.3");
  EXPECT_EQ(fs::file_size(game_ / "data/file2.bin"), 800'000u);
  bool resumed = false;
  for (const auto& request : server_.Requests()) {
    resumed |= request.path == "/patch/1.0.2/GameData.zip" && request.range == "bytes=300000-";
  }
  EXPECT_TRUE(resumed);
}

// The check server publishes the window program as the patcher. patcher-cli is not that program:
// it never replaces itself with it (scripts that call it would open a window), does not even
// download it, whether it lies in the game folder or elsewhere, and updates the game as usual.
TEST_F(PatcherCliTest, NeverReplacesItselfWithThePublishedPatcher) {
  const fs::path program = folder_.path() / "program";
  fs::create_directories(program);
  fs::copy_file(PATCHER_CLI_PATH, program / "patcher-cli");
  fs::copy_file(PATCHERPATCH_PATH, program / "patcherpatch");
  fs::copy_file(PATCHER_CLI_PATH, game_ / "patcher-cli");
  testing_support::WriteFile(folder_.path() / "srv/kv/Patcher.exe", "#!/bin/sh\necho window\n");
  testing_support::WriteFile(folder_.path() / "srv/kv/patcher.id",
                             FileMd5Hex(folder_.path() / "srv/kv/Patcher.exe").value_or(""));

  for (const fs::path& folder : {program, game_}) {
    SCOPED_TRACE(folder.string());
    ChildProcess cli(folder / "patcher-cli",
                     {"patcher-cli", "--game-dir", game_.string(), "--yes"});
    EXPECT_EQ(cli.Wait(), 0);
    EXPECT_EQ(FileMd5Hex(folder / "patcher-cli"), FileMd5Hex(PATCHER_CLI_PATH));
    EXPECT_FALSE(fs::exists(game_ / "patcher2.exe"));
  }
  EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.3");
  for (const auto& request : server_.Requests()) {
    EXPECT_NE(request.path, "/kv/Patcher.exe");
  }
}

// What a script reads from the exit code and standard error when the run cannot do its work.
TEST_F(PatcherCliTest, ExitCodesTellWhyNothingWasDone) {
  const auto removeSettings = [this] { fs::remove(game_ / "PatcherConfig.ini"); };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> arguments;
    int code;
    const char* says;
  } cases[] = {
      {"no settings file", removeSettings, {}, 78, "patcherconfig.bin is missing or unreadable"},
      {"damaged enciphered settings",
       [&] {
         removeSettings();
         testing_support::WriteFile(game_ / "patcherconfig.bin", std::string(40, '\x5a'));
       },
       {},
       78,
       "patcherconfig.bin is missing or unreadable"},
      {"enciphered settings cut short before the check servers",
       [&] {
         std::string text = ReadFile(game_ / "PatcherConfig.ini");
         text.resize(text.find("[CHECK_INFO]"));
         settings::ApplySettingsCipher({reinterpret_cast<unsigned char*>(text.data()), text.size()},
                                       product::kSettingsKey);
         removeSettings();
         testing_support::WriteFile(game_ / "patcherconfig.bin", text);
       },
       {},
       78,
       "patcherconfig.bin is missing or unreadable, or names no patch or check server"},
      {"truncated plain settings",
       [this] { testing_support::WriteFile(game_ / "PatcherConfig.ini", "[CONFIG_VER]\r\nMINI"); },
       {},
       78,
       "PatcherConfig.ini is missing or unreadable"},
      {"a broken version chain",
       [this] { fs::remove_all(folder_.path() / "srv/patch/1.0.2"); },
       {},
       1,
       "no archive for version 1.0.2"},
      {"a broken version chain, then start",
       [this] { fs::remove_all(folder_.path() / "srv/patch/1.0.2"); },
       {"--start"},
       12,
       "the game is not started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(game_);
    fs::remove_all(folder_.path() / "srv");
    testing_support::WriteRelease(folder_.path() / "srv", 3,
                                  FileMd5Hex(PATCHER_CLI_PATH).value_or(""), 1000);
    testing_support::WriteGameFolder(game_, server_.port(), peer_.port());
    c.arrange();
    std::string output;
    EXPECT_EQ(Run(c.arguments, "secret\n", output), c.code);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.0");
  }
  EXPECT_TRUE(peer_.Requests().empty());  // no login after an unfinished update
}

TEST_F(PatcherCliTest, ASecondPatcherIsToldToTryAgainLater) {
  const platform::NamedMutexHolder first("OnePatcherExecute", folder_.path() / "runtime");
  ASSERT_TRUE(first.Owned());
  std::string output;
  EXPECT_EQ(Run({}, "", output), 75);
  EXPECT_NE(output.find("another patcher or the game is running"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.0");
}

}  // namespace
