// The update sequence end to end: a check server and a patch server on 127.0.0.1, a game folder,
// and the patch thread run to its end.

#include "patch/patch_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "common/log/console_output.h"
#include "common/log/throw_type.h"
#include "common/ui_host.h"
#include "launch/pre_start.h"
#include "patch/asset_patch.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/patch_thread_fixture.h"
#include "patch/patcher_identity.h"
#include "platform/text_codec.h"
#include "support/child_process.h"
#include "support/idle_process.h"
#include "support/runtime_folder.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::FileMember;
using testing_support::ForgedCrcMember;
using testing_support::ReadFile;
using testing_support::TestHttpServer;
using testing_support::WriteFile;
using testing_support::WriteZip;

using patch_thread_testing::kDigest;
using patch_thread_testing::PatchThreadTest;

TEST_F(PatchThreadTest, AppliesTheWholeChainAndReplacesTheIdentity) {
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(ReadFile("data/build.txt"), "build 3");  // into the existing folder
  for (int build = 1; build <= 3; ++build) {
    EXPECT_EQ(fs::file_size("data/file" + std::to_string(build) + ".bin"), 5000u * build);
  }
  EXPECT_EQ(ReadFile("data/old.txt"), "kept");
  EXPECT_FALSE(fs::exists("patch_new.id"));
  EXPECT_FALSE(fs::exists("patch_mn.id"));
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_NE(entry.path().extension(), ".ftp") << entry.path();
  }
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(24)}));
  EXPECT_EQ(host_.boxes[1].caption, L"Korvantis");
  EXPECT_EQ(app_.statusMessageId(), 24);
  EXPECT_FALSE(app_.updatePending);
  EXPECT_EQ(app_.versionText(), L"Ver : 1.0.3");
  EXPECT_FLOAT_EQ(app_.totalFraction, 1.0f);
  EXPECT_EQ(app_.patchThreadState, 0);
}

// The probes ask with HEAD and the downloads read their bodies to the end, so that the whole
// chain travels on one connection to the patch server.
TEST_F(PatchThreadTest, OneConnectionCarriesTheWholeChain) {
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  ASSERT_EQ(Outcome(), eThrowType::kDone);
  std::set<int> ports;
  std::vector<std::string> requests;
  for (const auto& request : server_.Requests()) {
    if (!request.path.starts_with("/patch/")) continue;
    ports.insert(request.remotePort);
    requests.push_back(request.method + " " + request.path);
  }
  EXPECT_EQ(requests, (std::vector<std::string>{
                          "HEAD /patch/1.0.1/GameData.zip", "HEAD /patch/1.0.2/GameData.zip",
                          "HEAD /patch/1.0.3/GameData.zip", "GET /patch/1.0.1/GameData.zip",
                          "GET /patch/1.0.2/GameData.zip", "GET /patch/1.0.3/GameData.zip"}));
  EXPECT_EQ(ports.size(), 1u);
}

// Binding a server sends nothing: a connection opened only to see whether one can be opened is
// logged by proxies and servers as a broken transaction, one for each binding of a run.
TEST_F(PatchThreadTest, EveryConnectionCarriesARequest) {
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  ASSERT_EQ(Outcome(), eThrowType::kDone);
  ApplyServerDeleteList(app_, *app_.checkFileManager);
  server_.Stop();
  EXPECT_GT(server_.Connections(), 0u);
  EXPECT_EQ(server_.ConnectionsWithoutRequest(), 0u);
}

// The check folder's files change with every publication and must match each other: every
// request for them asks caches on the way to go to the server. A version's archive never changes
// once published: probes, downloads and ranges of it are asked plainly, so that a cache serves
// it.
TEST_F(PatchThreadTest, OnlyTheCheckFolderIsAskedPastCaches) {
  const std::string newPatcher = "new patcher executable";
  Publish("kv/Patcher.exe", newPatcher);
  WriteFile("digest-source", newPatcher);
  Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
  Publish("kv/delete.txt", "nothing-here.txt\r\n");
  TestHttpServer::Fault noHead;  // probed with a GET of its first byte instead
  noHead.headStatus = 405;
  server_.SetFault("/patch/1.0.2/GameData.zip", noHead);
  Run();  // fetches the new patcher
  ASSERT_EQ(ReadFile("patcher2.exe"), newPatcher);
  app_.selfUpdateEnabled = false;
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  ASSERT_EQ(Outcome(), eThrowType::kDone);
  ApplyServerDeleteList(app_, *app_.checkFileManager);

  const struct {
    const char* path;
    bool noCache;
  } cases[] = {
      {"/kv/patch.id", true},
      {"/kv/start.id", true},
      {"/kv/patcher.id", true},
      {"/kv/Patcher.exe", true},
      {"/kv/PatcherConfig.ini", true},
      {"/kv/delete.txt", true},
      {"/patch/1.0.1/GameData.zip", false},
      {"/patch/1.0.2/GameData.zip", false},
  };
  const auto requests = server_.Requests();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int seen = 0;
    for (const auto& request : requests) {
      if (request.path != c.path) continue;
      ++seen;
      SCOPED_TRACE(request.method + " " + request.range);
      const auto cacheControl = request.headers.find("Cache-Control");
      const auto pragma = request.headers.find("Pragma");
      if (c.noCache) {
        EXPECT_TRUE(cacheControl != request.headers.end() && cacheControl->second == "no-cache");
        EXPECT_TRUE(pragma != request.headers.end() && pragma->second == "no-cache");
      } else {
        EXPECT_EQ(cacheControl, request.headers.end());
        EXPECT_EQ(pragma, request.headers.end());
      }
    }
    EXPECT_GT(seen, 0);
  }
  EXPECT_TRUE(std::ranges::any_of(requests, [](const auto& request) {
    return request.path == "/patch/1.0.2/GameData.zip" && !request.range.empty();
  }));
}

TEST_F(PatchThreadTest, TheDownloadLimitReachesTheTransfers) {
  app_.downloadRateLimit = 64 * 1024 * 1024;
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("data/build.txt"), "build 3");
  EXPECT_EQ(app_.dataManager->timeouts.maxRate, 64 * 1024 * 1024);
  EXPECT_EQ(app_.infoManager->timeouts.maxRate, 64 * 1024 * 1024);
}

TEST_F(PatchThreadTest, DecliningKeepsTheUpdatePending) {
  host_.ScriptAnswers({mb::kAnswerNo});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kCancelled);
  ASSERT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(host_.boxes[0].caption, L"Notice");
  EXPECT_EQ(host_.boxes[0].style & 0x0F, mb::kYesNo);
  EXPECT_EQ(host_.boxes[1].text, Msg(37));
  EXPECT_TRUE(app_.updatePending);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.0");
  EXPECT_FALSE(fs::exists("patch_new.id"));
}

TEST_F(PatchThreadTest, AnUpToDateGameNeedsNoQuestion) {
  WriteFile("patch.id", "1.0.3");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_EQ(app_.statusMessageId(), 24);
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.path.find("GameData"), std::string::npos) << request.path;
  }
}

TEST_F(PatchThreadTest, EndingsThatCloseThePatcher) {
  struct Case {
    const char* name;
    std::function<void(PatchThreadTest&)> arrange;
    eThrowType outcome;
    int message;
    bool opensPage;
  } cases[] = {
      {"patch.id missing", [](PatchThreadTest&) { fs::remove("patch.id"); },
       eThrowType::kPatchIdMissing, 50, false},
      {"installed too old",
       [](PatchThreadTest& t) {
         WriteFile("patch.id", "1.0.0");
         t.Publish("kv/start.id", "1.0.5");
       },
       eThrowType::kVersionTooOld, 52, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.boxes.clear();
    host_.endRequests.clear();
    c.arrange(*this);
    Run();
    EXPECT_EQ(Outcome(), c.outcome);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(c.message)}));
    EXPECT_EQ(host_.endRequests, (std::vector<int>{0}));
    EXPECT_EQ(host_.openedUrls.size(), c.opensPage ? 1u : 0u);
    EXPECT_FALSE(app_.updatePending);
  }
}

TEST_F(PatchThreadTest, AMissingLaterStepAsksForRecoveryAndEndsAsAFailure) {
  fs::remove_all(folder_.path() / "srv/patch/1.0.2");
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kVersionMissing);
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(42)}));
  EXPECT_EQ(host_.recoveryRequests, 1);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.0");  // nothing fetched before the chain is complete
  EXPECT_FALSE(app_.updatePending);

  Run(/*recovery=*/true);
  // The recovery run keeps the identity, and the game is still out of date.
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.0");
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(42), Msg(36)}));
  EXPECT_TRUE(app_.updatePending);

  // A recovery the player asks for (not a broken chain) still ends as done.
  app_.updatePending = false;
  Run(/*recovery=*/true);
  EXPECT_EQ(Outcome(), eThrowType::kDone);
}

// Servers that answer with something other than what they should: every run ends as a failure
// that says why, and "patch.id" never names a version whose files are not on disk, nor moves
// backwards.
TEST_F(PatchThreadTest, HostileServersEndAsFailuresThatSayWhy) {
  const std::string partial101 =
      ReadFile(folder_.path() / "srv/patch/1.0.1/GameData.zip").substr(0, 1000);
  const std::string partialName =
      "r_" + platform::WideToUtf8(LocalArchiveName(PatchVersion::Make(1, 0, 1)));
  using Arrange = std::function<void()>;
  auto fault = [this](const char* path, TestHttpServer::Fault f) -> Arrange {
    return [=, this] { server_.SetFault(path, f); };
  };
  TestHttpServer::Fault notFound;
  notFound.skip = 1;  // the probe finds the archive, the downloads do not
  notFound.status = 404;
  notFound.body = "<html>not found</html>";
  TestHttpServer::Fault wrongRange;
  wrongRange.rangeFrom = 10;
  TestHttpServer::Fault drip;
  drip.drip = 50ms;
  struct Case {
    const char* name;
    Arrange arrange;
    eThrowType outcome;
    std::vector<int> boxes;
    const char* patchId;
    const char* cause;
    std::function<void()> verify = [] {};
  } cases[] = {
      {"an archive in the middle is missing",
       [this] { fs::remove_all(folder_.path() / "srv/patch/1.0.2"); },
       eThrowType::kFailed,
       {38, 42, 36},
       "1.0.0",
       "no archive for version 1.0.2"},
      {"the server names an unpublished version",
       [this] { Publish("kv/patch.id", "1.0.9"); },
       eThrowType::kFailed,
       {38, 42, 36},
       "1.0.0",
       "no archive for version 1.0.4"},
      {"the server names another major version",
       [this] {
         server_.ClearRequests();
         Publish("kv/patch.id", "2.0.0");
       },
       eThrowType::kFailed,
       {38, 36},
       "1.0.0",
       "the server's version 2.0.0 cannot be reached from 1.0.0 one build at a time",
       [this] {
         // Nothing is probed: a server answering every probe cannot keep the walk going.
         for (const auto& request : server_.Requests()) {
           EXPECT_FALSE(request.path.starts_with("/patch/")) << request.path;
         }
       }},
      {"the check server cannot be reached",
       [this] { testing_support::WriteGameFolder(game_, 1); },
       eThrowType::kNoConnection,
       {33},
       "1.0.0",
       "cannot connect to 127.0.0.1 port 1"},
      {"a captive portal answers for patch.id",
       [this] { Publish("kv/patch.id", "<html>Please log in</html>"); },
       eThrowType::kNoConnection,
       {33},
       "1.0.0",
       "\"patch.id\" holds no version"},
      {"a version beyond 32 bits",
       [this] { Publish("kv/patch.id", "1.0." + std::string(296, '9')); },
       eThrowType::kNoConnection,
       {33},
       "1.0.0",
       "\"patch.id\" holds no version"},
      {"start.id is an error page",
       [this] { Publish("kv/start.id", "<html>oops</html>"); },
       eThrowType::kNoConnection,
       {33},
       "1.0.0",
       "\"start.id\" holds no version"},
      {"start.id of 0.0.0: every version can be patched",
       [this] { Publish("kv/start.id", "0.0.0\r\n"); },
       eThrowType::kDone,
       {38, 24},
       "1.0.3",
       ""},
      {"the server is older than the game",
       [this] {
         WriteFile("patch.id", "1.0.3");
         Publish("kv/patch.id", "1.0.1");
       },
       eThrowType::kDone,
       {},
       "1.0.3",
       ""},
      {"an archive answers 404",
       fault("/patch/1.0.2/GameData.zip", notFound),
       eThrowType::kFailed,
       {38, 36},
       "1.0.1",
       "server answered 404 for patch/1.0.2/GameData.zip"},
      {"a resumed archive gets the wrong range: it comes again whole",
       [&] {
         WriteFile(partialName, partial101);
         server_.SetFault("/patch/1.0.1/GameData.zip", wrongRange);
       },
       eThrowType::kDone,
       {38, 24},
       "1.0.3",
       "",
       [&] { EXPECT_FALSE(fs::exists(partialName)); }},
      {"a server drips the archive",
       [&] {
         app_.dataManager->timeouts.minimumRate = 1000;
         app_.dataManager->timeouts.slowPeriod = 1s;
         server_.SetFault("/patch/1.0.1/GameData.zip", drip);
       },
       eThrowType::kFailed,
       {38, 36},
       "1.0.0",
       "slow"},
      {"an archive does not fit on the disk",
       [this] {
         std::vector<testing_support::ZipMember> members = {FileMember("Data/small.txt", "x")};
         for (auto& m : testing_support::MoreThanTheDiskHolds()) members.push_back(std::move(m));
         WriteZip(folder_.path() / "srv/patch/1.0.2/GameData.zip", members);
       },
       eThrowType::kFailed,
       {38, 36},
       "1.0.1",
       "not enough disk space: ",
       [] {
         // Kept for the next run, once the player has made room; nothing of it was written.
         EXPECT_TRUE(fs::exists(LocalArchiveName(PatchVersion::Make(1, 0, 2))));
         EXPECT_FALSE(fs::exists("data/small.txt"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.arrange();
    if (c.boxes.size() > 1) host_.ScriptAnswers({mb::kAnswerYes});
    Run();
    if (host_.recoveryRequests > 0) Run(/*recovery=*/true);
    EXPECT_EQ(Outcome(), c.outcome);
    std::vector<std::wstring> boxes;
    for (int id : c.boxes) boxes.push_back(Msg(id));
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(ReadFile("patch.id"), c.patchId);
    EXPECT_FALSE(fs::exists("patch_new.id"));
    EXPECT_NE(app_.failureCause().find(platform::Utf8ToWide(c.cause)), std::wstring::npos)
        << platform::WideToUtf8(app_.failureCause());
    if (c.outcome != eThrowType::kDone) {
      // The reason follows the failure's message on the status line.
      EXPECT_EQ(app_.StatusText(), Msg(c.boxes.back()) + L": " + app_.failureCause());
      EXPECT_TRUE(app_.updatePending);
    }
    c.verify();
  }
}

TEST_F(PatchThreadTest, AMissingFirstStepIsAFailure) {
  fs::remove_all(folder_.path() / "srv/patch/1.0.1");
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(36)}));
  EXPECT_TRUE(app_.updatePending);
  EXPECT_FALSE(fs::exists("patch_new.id"));
}

TEST_F(PatchThreadTest, ABrokenArchiveFailsAfterThreeAttemptsAndKeepsTheLastGoodVersion) {
  WriteZip(folder_.path() / "srv/patch/1.0.2/GameData.zip",
           {ForgedCrcMember("Data/broken.bin", std::string(1000, 'b'), 0x12345678)});
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.1");
  int fetches = 0;
  for (const auto& request : server_.Requests()) {
    if (request.path == "/patch/1.0.2/GameData.zip" && request.method == "GET") ++fetches;
  }
  EXPECT_GE(fetches, 3);  // three downloads (the probe asks with HEAD)
  // The failed archive is gone; the next one, downloaded while it was unpacked, waits for the
  // next run and was not applied before the archive ahead of it.
  const std::string next = platform::WideToUtf8(LocalArchiveName(PatchVersion::Make(1, 0, 3)));
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename() == next) continue;
    EXPECT_NE(entry.path().extension(), ".ftp") << entry.path();
  }
  EXPECT_FALSE(fs::exists("data/file3.bin"));
  EXPECT_TRUE(fs::exists("data/file1.bin"));
}

// A run that applied part of the chain before it failed: the next run of the same process starts
// from the "patch.id" on disk, and neither fetches nor needs the versions already applied.
TEST_F(PatchThreadTest, TheNextRunStartsFromTheCurrentIdentity) {
  TestHttpServer::Fault notFound;
  notFound.skip = 1;  // the probe finds the archive, the download does not
  notFound.status = 404;
  server_.SetFault("/patch/1.0.2/GameData.zip", notFound);
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  ASSERT_EQ(Outcome(), eThrowType::kFailed);
  ASSERT_EQ(ReadFile("patch.id"), "1.0.1");

  host_.ScriptAnswers({mb::kAnswerYes});
  server_.ClearFaults();
  server_.ClearRequests();
  fs::remove_all(folder_.path() / "srv/patch/1.0.1");  // the operator dropped it meanwhile
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  for (const auto& request : server_.Requests()) {
    EXPECT_FALSE(request.path.starts_with("/patch/1.0.1/")) << request.path;
  }
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(36), Msg(38), Msg(24)}));
}

// The next archive downloads beside the unpacking only when the disk holds both. The archives
// hold 5000, 10000 and 15000 incompressible bytes (a few hundred more as zip files): 16000 bytes
// free hold 1.0.1's files with 1.0.2's archive, but not 1.0.2's files with 1.0.3's archive.
TEST_F(PatchThreadTest, TheNextArchiveWaitsWhenTheDiskCannotHoldIt) {
  const struct {
    std::uint64_t free;
    std::vector<std::string> waiting;
  } cases[] = {{1'000'000'000, {}}, {16'000, {"1.0.3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free);
    Reset();
    app_.freeSpaceProbe = [free = c.free] { return std::optional<std::uint64_t>(free); };
    host_.ScriptAnswers({mb::kAnswerYes});
    Tq::ProcessLog().Clear();
    Run();
    EXPECT_EQ(Outcome(), eThrowType::kDone);
    EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
    std::vector<std::string> waiting;
    for (const auto& line : Tq::ProcessLog().Lines()) {
      const size_t at = line.find("\\GameData.zip is downloaded once this archive is unpacked");
      if (at != std::string::npos && at >= 5) waiting.push_back(line.substr(at - 5, 5));
    }
    EXPECT_EQ(waiting, c.waiting);
  }
}

TEST_F(PatchThreadTest, CancellingKeepsThePartialDownload) {
  TestHttpServer::Fault slow;
  slow.stall = 20s;
  slow.closeAfter = 100;
  server_.SetFault("/patch/1.0.1/GameData.zip", slow);
  host_.ScriptAnswers({mb::kAnswerYes});
  std::thread canceller([this] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (app_.patchThreadState != 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms);
    app_.closeRequested = true;
    app_.cancelRequested = true;
  });
  Run();
  canceller.join();
  EXPECT_EQ(Outcome(), eThrowType::kCancelled);
  EXPECT_TRUE(host_.boxes.size() == 1);  // only the question: no box after a close
  EXPECT_FALSE(app_.cancelRequested);
  bool partial = false;
  for (const auto& entry : fs::directory_iterator(".")) {
    partial |= entry.path().filename().string().starts_with("r_");
  }
  EXPECT_TRUE(partial);
}

TEST_F(PatchThreadTest, ANewerSettingsFileIsInstalledAndReadAgain) {
  Publish("kv/PatcherConfig.ini",
          "[CONFIG_VER]\r\nMINIMUM_MAJOR=2\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=" +
              std::to_string(server_.port()) +
              "\r\nSUB_ADDRESS=patch\r\nAUTH_IP=10.1.1.1\r\n"
              "[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=" +
              std::to_string(server_.port()) + "\r\nSUB_ADDRESS=kv\r\n");
  WriteFile("patch.id", "1.0.3");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_NE(ReadFile("PatcherConfig.ini").find("MINIMUM_MAJOR=2"), std::string::npos);
  EXPECT_EQ(app_.connection.authAddress, L"10.1.1.1");
  EXPECT_FALSE(fs::exists("new_PatcherConfig.ini"));
}

TEST_F(PatchThreadTest, ASettingsFileThatNamesNoServerIsNotInstalled) {
  const std::string settings = ReadFile("PatcherConfig.ini");
  Publish("kv/PatcherConfig.ini", "<html><body>Please log in to the network</body></html>");
  WriteFile("patch.id", "1.0.3");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("PatcherConfig.ini"), settings);
  EXPECT_FALSE(fs::exists("new_PatcherConfig.ini"));
}

TEST_F(PatchThreadTest, ADifferentPatcherIsFetchedAndVerified) {
  const std::string newPatcher = "new patcher executable";
  Publish("kv/Patcher.exe", newPatcher);
  WriteFile("digest-source", newPatcher);
  Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
  WriteFile("patch.id", "1.0.3");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patcher2.exe"), newPatcher);
  EXPECT_FALSE(fs::exists("patcher.id"));

  // A build that did not start here and was put back is not fetched again while it is the one
  // published.
  fs::remove("patcher2.exe");
  WriteFile("patcher.rejected", *FileMd5Hex("digest-source"));
  server_.ClearRequests();
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_FALSE(fs::exists("patcher2.exe"));
  for (const auto& request : server_.Requests()) EXPECT_NE(request.path, "/kv/Patcher.exe");
  EXPECT_TRUE(fs::exists("patcher.rejected"));

  Publish("kv/patcher.id", "ffffffffffffffffffffffffffffffff");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kFailed);  // the download does not match the digest
  EXPECT_FALSE(fs::exists("patcher2.exe"));
  EXPECT_FALSE(fs::exists("patcher2.exe.part"));
  EXPECT_FALSE(fs::exists("patcher.rejected"));  // another build is published now
  // The step's own failure text is the reason the player reads after "Failed to update".
  EXPECT_EQ(app_.failureCause(), L"\"Patcher\" " + Msg(13));
  EXPECT_EQ(app_.StatusText(), Msg(36) + L": " + app_.failureCause());

  fs::remove("patcher2.exe");
  app_.selfUpdateEnabled = false;
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_FALSE(fs::exists("patcher2.exe"));
}

// One identity per program: only the program published as the patcher (the window program)
// replaces itself, and only where it lies in the game folder. patcher-cli, and an installed
// package outside the game folder (root-owned, updated by its package manager), keep their
// executable without downloading the published one, with one log line that says why.
TEST_F(PatchThreadTest, OnlyThePublishedPatcherInTheGameFolderReplacesItself) {
  const std::string published = "new patcher executable";
  struct Case {
    const char* name;
    bool publishedKind;
    bool inGameFolder;
    const char* logSays;  // null: replaced
  } cases[] = {
      {"the window program replaces itself", true, true, nullptr},
      {"patcher-cli leaves itself", false, true, "is not the one published as the patcher"},
      {"an installed package skips the download", true, false, "is not the game folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteFile("patch.id", "1.0.3");
    Publish("kv/Patcher.exe", published);
    WriteFile("digest-source", published);
    Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
    app_.isPublishedPatcher = c.publishedKind;
    app_.executable = (c.inGameFolder ? game_ : folder_.path() / "libexec") / "Patcher";
    const auto fetches = [this] {
      const auto requests = server_.Requests();
      return std::count_if(requests.begin(), requests.end(),
                           [](const auto& r) { return r.path == "/kv/Patcher.exe"; });
    };
    const auto fetchesBefore = fetches();
    Tq::ProcessLog().Clear();
    Run();

    EXPECT_EQ(Outcome(), eThrowType::kDone);
    const bool replaced = c.logSays == nullptr;
    EXPECT_EQ(fs::exists("patcher2.exe"), replaced);
    EXPECT_EQ(fetches() > fetchesBefore, replaced);
    std::vector<std::string> notReplaced;
    for (const auto& line : Tq::ProcessLog().Lines()) {
      if (line.find("the patcher is not replaced") != std::string::npos)
        notReplaced.push_back(line);
    }
    ASSERT_EQ(notReplaced.size(), replaced ? 0u : 1u);
    if (!replaced) {
      EXPECT_NE(notReplaced[0].find(c.logSays), std::string::npos) << notReplaced[0];
    }
  }
}

// Whether a file that a started program writes shows up; the patience only ends a test that
// would otherwise hang.
bool Appears(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  return fs::exists(path);
}

// A helper started for a checked download waits for as long as the patcher runs; whatever
// happens to "patcher2.exe" meanwhile, it installs that download or nothing. The patcher starts a
// stand-in that notes what it was told; the test starts the real helper with that, waiting for a
// process of the test in place of this one.
TEST_F(PatchThreadTest, AWaitingHelperInstallsOnlyTheDownloadItWasStartedFor) {
  const testing_support::ScopedRuntimeFolder runtime(folder_.path() / "runtime");
  const std::string checked = "#!/bin/sh\necho checked > s.tmp && mv s.tmp started.txt\n";
  const std::string other = "#!/bin/sh\necho other > s.tmp && mv s.tmp started.txt\n";
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    int helperExit;
  } cases[] = {
      {"nothing happens", [] {}, 0},
      {"the next run's download fails its check",
       [&] {
         Publish("kv/Patcher.exe", other);
         Run();
         EXPECT_EQ(Outcome(), eThrowType::kFailed);
         EXPECT_FALSE(fs::exists("patcher2.exe"));
         EXPECT_FALSE(fs::exists("patcher2.exe.part"));
       },
       66},
      {"a tampered file is renamed into place",
       [&] {
         WriteFile("tampered", other);
         fs::rename("tampered", "patcher2.exe");
       },
       65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteFile("patch.id", "1.0.3");
    WriteFile("Patcher", "old");
    WriteFile("patcherpatch",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > told.tmp && mv told.tmp helper-arguments.txt\n");
    fs::permissions("patcherpatch", fs::perms::owner_all);
    Publish("kv/Patcher.exe", checked);
    WriteFile("digest-source", checked);
    Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
    Run();
    ASSERT_EQ(Outcome(), eThrowType::kDone);

    ASSERT_TRUE(Appears("helper-arguments.txt"));
    std::istringstream told(ReadFile("helper-arguments.txt"));
    std::vector<std::string> arguments{"patcherpatch"};
    for (std::string line; std::getline(told, line);) arguments.push_back(line);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[1], (game_ / "Patcher").string());
    EXPECT_EQ(arguments[3], std::to_string(::getpid()));
    ChildProcess patcher = testing_support::StartIdleProcess({"Patcher"});
    arguments[3] = std::to_string(patcher.pid());
    ChildProcess helper(PATCHERPATCH_PATH, arguments,
                        {.environment = {"KORVANTIS_PATCHERPATCH_POLL_MS=10"}});
    c.meanwhile();
    patcher.Kill();

    ASSERT_EQ(helper.WaitAtMost(20s), c.helperExit);
    if (c.helperExit == 0) {
      EXPECT_EQ(ReadFile("Patcher"), checked);
      EXPECT_TRUE(Appears("started.txt"));
      EXPECT_EQ(ReadFile("started.txt"), "checked\n");
    } else {
      EXPECT_EQ(ReadFile("Patcher"), "old");
      EXPECT_FALSE(fs::exists("started.txt"));  // the helper has ended without starting one
    }
  }
}

}  // namespace
