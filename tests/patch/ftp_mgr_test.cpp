#include "patch/ftp_mgr.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/log/throw_type.h"
#include "app/patch_process.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::TestHttpServer;
using testing_support::WriteFile;

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed + i / 509) & 0xFF);
  return bytes;
}

class FtpMgrTest : public testing::Test {
 protected:
  FtpMgrTest() {
    WriteFile(folder_.path() / "srv/patch/1.0.1/GameData.zip", archive_);
    manager_.timeouts = {.connect = 2s, .stall = 2s};
    manager_.retryPause = 10ms;
    EXPECT_TRUE(manager_.SetServer(L"/patch/", L"127.0.0.1", server_.port()));
  }

  std::uint64_t Get(bool resume) {
    return manager_.GetFile(L"1.0.1\\GameData.zip", L"local.ftp", resume);
  }
  static bool Exists(const char* name) { return std::filesystem::exists(name); }

  testing_support::TempWorkingFolder folder_;
  const std::string archive_ = Pattern(300'000, 1);
  TestHttpServer server_{folder_.path() / "srv"};
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  CFTPMgr manager_{app_};
};

TEST_F(FtpMgrTest, FormsRequestPathsFromTheBasePath) {
  EXPECT_EQ(manager_.RequestPath(L"1.0.1\\GameData.zip"), L"/patch/1.0.1/GameData.zip");
  EXPECT_EQ(manager_.RequestPath(L".\\patch.id"), L"/patch/patch.id");
  CFTPMgr unbased(app_);
  EXPECT_EQ(unbased.RequestPath(L".\\patch.id"), L"./patch.id");
  EXPECT_FALSE(unbased.SetServer(L"", L"", 80));
}

TEST_F(FtpMgrTest, QueriesNamesInOrder) {
  WriteFile(folder_.path() / "srv/patch/1.0.2/gamedata.zip", "abc");
  std::uint64_t size = 0;
  EXPECT_EQ(manager_.GetQueryFiles(size, {L"1.0.2\\GameData.zip", L"1.0.2\\gamedata.zip"}), 1);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(manager_.GetQueryFiles(size, {L"1.0.3\\GameData.zip"}), -1);

  CFTPMgr unreachable(app_);
  unreachable.retryPause = 10ms;
  ASSERT_TRUE(unreachable.SetServer(L"/patch/", L"127.0.0.1", 1));
  EXPECT_EQ(unreachable.GetQueryFiles(size, {L"x", L"y"}), -1);
  EXPECT_EQ(size, 3u);  // untouched
}

TEST_F(FtpMgrTest, DownloadsAWholeFileUnderItsLocalName) {
  EXPECT_EQ(Get(false), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_FALSE(Exists("r_local.ftp"));
  EXPECT_EQ(app_.statusMessageId(), 18);
  EXPECT_EQ(app_.downloadCurrentBytes, archive_.size());
}

TEST_F(FtpMgrTest, ResumesAPartialFileWithARange) {
  WriteFile("r_local.ftp", archive_.substr(0, 1000));
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_FALSE(Exists("r_local.ftp"));
  EXPECT_EQ(server_.Requests().back().range, "bytes=1000-");
}

TEST_F(FtpMgrTest, NeverAppendsAWholeFileToAPartialOne) {
  TestHttpServer::Fault ignoreRange;
  ignoreRange.ignoreRange = true;
  server_.SetFault("/patch/1.0.1/GameData.zip", ignoreRange);
  WriteFile("r_local.ftp", archive_.substr(0, 1000));
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
}

TEST_F(FtpMgrTest, KeepsOrDiscardsWhatIsAlreadyThere) {
  WriteFile("local.ftp", archive_);  // complete from an earlier run
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_EQ(server_.Requests().size(), 1u);  // no second request, no body read

  std::filesystem::remove("local.ftp");
  WriteFile("r_local.ftp", archive_ + "junk beyond the server's file");
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));
  EXPECT_EQ(server_.Requests().back().range, "");
}

TEST_F(FtpMgrTest, ACutTransferLeavesAPartialThatTheNextCallFinishes) {
  TestHttpServer::Fault drop;
  drop.closeAfter = 100'000;
  server_.SetFault("/patch/1.0.1/GameData.zip", drop);
  const std::uint64_t got = Get(true);
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, archive_.size());
  EXPECT_FALSE(Exists("local.ftp"));
  EXPECT_EQ(std::filesystem::file_size("r_local.ftp"), got);

  server_.ClearFaults();
  EXPECT_EQ(Get(true), archive_.size());
  EXPECT_TRUE(SameBytes(ReadFile("local.ftp"), archive_));

  server_.SetFault("/patch/1.0.1/GameData.zip", drop);
  EXPECT_EQ(manager_.GetFile(L"1.0.1\\GameData.zip", L"other.ftp", false), 0u);
  EXPECT_FALSE(Exists("other.ftp"));
  EXPECT_FALSE(Exists("r_other.ftp"));
}

TEST_F(FtpMgrTest, ACancellationKeepsThePartialFile) {
  TestHttpServer::Fault slow;
  slow.stall = 20s;
  server_.SetFault("/patch/1.0.1/GameData.zip", slow);
  std::thread canceller([this] {
    std::this_thread::sleep_for(200ms);
    app_.cancelRequested = true;
  });
  EXPECT_THROW(Get(true), eThrowType);
  canceller.join();
  EXPECT_TRUE(Exists("r_local.ftp"));
  EXPECT_FALSE(Exists("local.ftp"));
}

TEST_F(FtpMgrTest, AnErrorPageWithABodyIsStoredButAnEmptyFileIsNot) {
  TestHttpServer::Fault notFound;
  notFound.status = 404;
  notFound.body = "<html>missing</html>";
  server_.SetFault("/patch/1.0.1/GameData.zip", notFound);
  EXPECT_EQ(Get(true), notFound.body.size());
  EXPECT_EQ(ReadFile("local.ftp"), notFound.body);

  WriteFile(folder_.path() / "srv/patch/empty.id", "");
  EXPECT_EQ(manager_.GetFile(L"empty.id", L"empty.id", false), 0u);
  EXPECT_FALSE(Exists("empty.id"));
}

}  // namespace
