// The Start button of the application object: clean-up, login, game start and the end of the
// process, against a check server and a login server of the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/patch_process.h"
#include "common/messages/message_table.h"
#include "common/product_constants.h"
#include "patch/release/release_manifest.h"
#include "platform/digest.h"
#include "platform/text_codec.h"
#include "support/cafe_service.h"
#include "support/fake_game.h"
#include "support/login_peer.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::LoginPeer;
using testing_support::ReadFile;
using testing_support::TestHttpServer;
using testing_support::WriteFile;
using Arguments = std::vector<std::string>;

// Each test starts from the same state. The check server serves a deletion list naming old.tmp,
// and old.tmp exists locally. A fake game at system/korvantis.exe writes the marker file "started"
// when it runs. The connection points at the local check server and login peer. The peer answers
// account "hero" with the three values that come back as the -id, -num and -auth arguments.
class StartActionTest : public testing::Test {
 protected:
  StartActionTest() {
    // The test server is rooted at folder_.path() / "srv" while this write is relative, so the
    // working folder is the temporary folder and the list is served at /kv/delete.txt.
    WriteFile("srv/kv/delete.txt", "old.tmp\n");
    WriteFile("old.tmp", "x");
    testing_support::WriteFakeGame("system/korvantis.exe", "started");
    // The base path "/kv/" is what makes the clean-up fetch srv/kv/delete.txt from this server.
    app_.connection.checkServers = {{L"127.0.0.1", L"/kv/", CheckPort(), L"Test"}};
    app_.connection.authAddress = L"127.0.0.1";
    app_.connection.authPort = peer_.port();
    app_.connection.gateAddress = L"10.0.0.1";
    app_.loginTimeouts = {.connect = 2s, .reply = 2s};
    app_.cafeService.processName = L"HubCafe.exe-none-" + std::to_wstring(::getpid());
    app_.config = std::make_unique<CConfigXml>("en");
    // Nation 7 is passed to the game as "-Nation 7"; the "en" configuration gives "-Language 0".
    app_.config->nation = 7;
    // A pending update makes StartAction return kPatchRestarted instead of logging in, so it is
    // off for the tests that expect a login.
    app_.updatePending = false;
    LoginPeer::Answer hero;
    hero.gameAccount = "hero_g";
    hero.loginNumber = 77;
    hero.authentication = "k9";
    peer_.Script("hero", hero);
  }

  std::uint16_t CheckPort() const { return static_cast<std::uint16_t>(server_.port()); }

  // Collects the texts of every message box the host showed, in order, and checks on the way that
  // each caption is the game name.
  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& box : host_.boxes) {
      EXPECT_EQ(box.caption, app_.gameName);
      texts.push_back(box.text);
    }
    return texts;
  }

  // Members are built in declaration order: the folder before the server that serves from it, and
  // host_ before app_, which takes it by reference.
  testing_support::TempWorkingFolder folder_;
  TestHttpServer server_{folder_.path() / "srv"};
  LoginPeer peer_;
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
};

// With rememberId the account name replaces NAME in UserInfo.ini; without it NAME is left empty.
TEST_F(StartActionTest, CleansUpLogsInStartsTheGameAndEnds) {
  struct Case {
    bool rememberId;
    std::string storedName;
  } cases[] = {{true, "hero"}, {false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rememberId);
    // Files, the marker and the end requests are reset on every pass so the second case does not
    // see what the first left behind.
    WriteFile("UserInfo.ini", "[USER_INFO]\r\nNAME=someone\r\n");
    WriteFile("old.tmp", "x");
    fs::remove("started");
    host_.endRequests.clear();
    app_.rememberId = c.rememberId;

    EXPECT_EQ(app_.StartAction(L"hero", L"pw"), StartOutcome::kLaunched);
    // Waits for the marker written by the fake game and returns the folder it ran in and its
    // arguments; it is empty when the game never started.
    const auto start = testing_support::WaitForGameStart("started");
    ASSERT_TRUE(start);
    // The game runs with the system folder as its working folder.
    EXPECT_EQ(start->folder, fs::canonical("system"));
    EXPECT_EQ(start->arguments, (Arguments{"-id", "hero_g", "-num", "77", "-auth", "k9", "-server",
                                           "10.0.0.1", "-Nation", "7", "-Language", "0"}));
    EXPECT_FALSE(fs::exists("old.tmp"));
    // The listed file is gone and no copy of the downloaded list stays in the game folder.
    EXPECT_FALSE(fs::exists("delete.txt"));
    EXPECT_EQ(ReadFile("UserInfo.ini"), "[USER_INFO]\r\nNAME=" + c.storedName + "\r\n");
    // A successful start asks the host to end exactly once, with code 0.
    EXPECT_EQ(host_.endRequests, std::vector<int>{0});
    EXPECT_TRUE(host_.boxes.empty());
  }
}

// When the gate is the test realm's, the _tr executable is started; arguments[7] is the value
// after "-server" (-id, hero_g, -num, 77, -auth, k9, -server, gate).
TEST_F(StartActionTest, TheTestRealmStartsItsOwnBuild) {
  app_.connection.gateAddress = std::wstring(product::kTestRealmGate);
  testing_support::WriteFakeGame("system/korvantis_tr.exe", "started_tr");
  EXPECT_EQ(app_.StartAction(L"hero", L"pw"), StartOutcome::kLaunched);
  const auto start = testing_support::WaitForGameStart("started_tr");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->arguments[7], platform::WideToUtf8(product::kTestRealmGate));
}

// With 58 other characters, a 202-character gate gives 260 characters and is refused, while 201
// gives 259 and launches; the boundary sits between the two.
TEST_F(StartActionTest, AGameThatCannotStartShowsMessage41AndStillEnds) {
  // Everything but the gate takes 58 characters of the command line.
  struct Case {
    const char* name;
    std::wstring gate;
    bool removeGame;
    StartOutcome outcome;
    std::vector<int> messages;
  } cases[] = {
      {"command line of 260 characters",
       std::wstring(202, L'g'),
       false,
       StartOutcome::kLaunchFailed,
       {41}},
      {"command line of 259 characters",
       std::wstring(201, L'g'),
       false,
       StartOutcome::kLaunched,
       {}},
      {"no game executable", L"10.0.0.1", true, StartOutcome::kLaunchFailed, {41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.boxes.clear();
    host_.endRequests.clear();
    app_.connection.gateAddress = c.gate;
    // The removal is permanent, which is why this case comes last.
    if (c.removeGame) fs::remove("system/korvantis.exe");
    EXPECT_EQ(app_.StartAction(L"hero", L"pw"), c.outcome);
    std::vector<std::wstring> expected;
    for (int message : c.messages) expected.push_back(GetMessageText(message));
    EXPECT_EQ(BoxTexts(), expected);
    // The patcher ends even when the game could not start.
    EXPECT_EQ(host_.endRequests, std::vector<int>{0});
  }
}

// No refusal asks the host to end, writes UserInfo.ini or starts the game; only the wrong-password
// case reaches the login peer.
TEST_F(StartActionTest, RefusalsKeepThePatcherRunning) {
  LoginPeer::Answer wrongPassword;
  wrongPassword.code = 202;
  // The peer answers account "wrong" with code 202, which StartAction turns into kLoginFailed with
  // a message box.
  peer_.Script("wrong", wrongPassword);
  struct Case {
    const char* name;
    std::wstring account;
    bool busy;
    bool pending;
    StartOutcome outcome;
    std::vector<int> messages;
    size_t logins;
  } cases[] = {
      {"patch thread busy", L"hero", true, false, StartOutcome::kBusy, {}, 0},
      {"update pending", L"hero", false, true, StartOutcome::kPatchRestarted, {}, 0},
      {"no account", L"", false, false, StartOutcome::kInputRefused, {47}, 0},
      {"invalid account", L"he ro", false, false, StartOutcome::kInputRefused, {46}, 0},
      {"wrong password", L"wrong", false, false, StartOutcome::kLoginFailed, {59}, 1},
  };
  // The pending update asks for the patch thread, which this blocks.
  WriteFile("m_patch.id", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.boxes.clear();
    // Login requests are counted before each case, so the logins column is the number of requests
    // that case alone sent.
    const size_t loginsBefore = peer_.Requests().size();
    // A busy patch thread (state 1) stops the start with kBusy before any message or login.
    app_.patchThreadState = c.busy ? 1 : 0;
    app_.updatePending = c.pending;
    EXPECT_EQ(app_.StartAction(c.account, L"pw"), c.outcome);
    std::vector<std::wstring> expected;
    for (int message : c.messages) expected.push_back(GetMessageText(message));
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(peer_.Requests().size() - loginsBefore, c.logins);
  }
  app_.patchThreadState = 0;
  EXPECT_TRUE(host_.endRequests.empty());
  EXPECT_FALSE(fs::exists("UserInfo.ini"));
  EXPECT_FALSE(fs::exists("started"));
}

// A patcher that verifies releases applies only the list its verified release signed.
TEST_F(StartActionTest, WithReleaseKeysTheCleanUpNeedsTheSignedList) {
  // With release keys set, the clean-up applies the check server's list only when its SHA-256
  // equals the deleteListSha256 of the release handed to SetRelease.
  app_.releaseKeys = std::vector<std::string>{std::string(32, 'k')};
  struct Case {
    const char* name;
    std::optional<std::string> listSha256;  // nothing: no verified release
    bool applied;
  } cases[] = {
      {"no verified release", std::nullopt, false},
      {"the signed list",
       platform::FileDigestHex("srv/kv/delete.txt", platform::DigestKind::kSha256), true},
      {"another list", std::string(64, '0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("old.tmp", "x");
    // The first case leaves release empty, so SetRelease gets no release at all.
    std::shared_ptr<ReleaseManifest> release;
    if (c.listSha256) {
      release = std::make_shared<ReleaseManifest>();
      release->deleteListSha256 = c.listSha256;
    }
    app_.SetRelease(release);
    // PreStartGame runs the clean-up on its own, without login or game start.
    app_.PreStartGame();
    EXPECT_EQ(fs::exists("old.tmp"), !c.applied);
    // Whether or not it was applied, the fetched list never stays in the game folder.
    EXPECT_FALSE(fs::exists("delete.txt"));
  }
}

TEST_F(StartActionTest, TheCleanUpNeedsAListTheCheckServerHas) {
  TestHttpServer::Fault notFound;
  notFound.status = 404;
  notFound.body = "old.tmp\n";  // an error page is no list, whatever it says
  server_.SetFault("/kv/delete.txt", notFound);
  // A 404 answer is not taken as a list even though its body names old.tmp.
  app_.PreStartGame();
  EXPECT_TRUE(fs::exists("old.tmp"));
  EXPECT_FALSE(fs::exists("delete.txt"));

  testing_support::RefusingPort closed;
  // The only check server now points at a port that refuses connections.
  app_.connection.checkServers[0].port = closed.port();
  // A known status id is set first so the test can tell whether PreStartGame replaced it.
  app_.SetStatusId(24);
  // Faults are cleared so the closed port is the only obstacle left.
  server_.ClearFaults();
  app_.PreStartGame();
  EXPECT_TRUE(fs::exists("old.tmp"));
  EXPECT_EQ(app_.statusMessageId(), 24);  // an unreachable server is skipped silently
}

}  // namespace
