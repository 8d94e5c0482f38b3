// patcher-cli as a player's script would run it, against a release on a test server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "patch/asset_patch.h"
#include "patch/patcher_identity.h"
#include "support/child_process.h"
#include "support/demo_release.h"
#include "support/runtime_folder.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadFile;
using testing_support::TestHttpServer;

class PatcherCliTest : public testing::Test {
 protected:
  PatcherCliTest() {
    const std::string digest = FileMd5Hex(PATCHER_CLI_PATH).value_or("");
    testing_support::WriteRelease(folder_.path() / "srv", 3, digest, 400'000);
    testing_support::WriteGameFolder(game_, server_.port());
  }

  ChildProcess Start() {
    return ChildProcess(PATCHER_CLI_PATH, {"patcher-cli", "--game-dir", game_.string(), "--yes"});
  }

  // The size of the partial download of version 1.0.2's archive (0 while there is none).
  std::uintmax_t PartialBytes() const {
    const std::wstring local = LocalArchiveName(PatchVersion::Make(1, 0, 2));
    std::error_code ec;
    const auto size = fs::file_size(game_ / ("r_" + std::string(local.begin(), local.end())), ec);
    return ec ? 0 : size;
  }

  testing_support::TempWorkingFolder folder_;
  const fs::path game_ = folder_.path() / "game";
  testing_support::ScopedRuntimeFolder runtime_{folder_.path() / "runtime"};
  TestHttpServer server_{folder_.path() / "srv"};
};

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
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (PartialBytes() < slow.stallAfter && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(PartialBytes(), slow.stallAfter);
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

}  // namespace
