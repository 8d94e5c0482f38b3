/*
 * Checks the login path: the input rules applied before anything is sent, and the table from
 * server codes to results and message numbers. It also checks CPatchProcess::Login against a
 * scripted LoginPeer, down to the exact request bytes, broken or slow replies and unreachable
 * servers. RememberId checks that each toggle writes UserInfo.ini at once.
 */
#include "launch/login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "app/patch_process.h"
#include "support/login_peer.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::LoginPeer;
using Kind = LoginPeer::Answer::Kind;

TEST(LoginInput, IsCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::wstring account;
    std::wstring password;
    // Empty input gives message 47 and any other refusal 46. The limits are 127 account characters
    // and 15 password characters, and blanks and non-ASCII are refused in the account. Eight
    // accented characters are fewer than the 16 that fail, so only their narrowed length can break
    // the limit.
    std::optional<int> message;
  } cases[] = {
      {"valid", L"hero.one_2@mail", L"secret", std::nullopt},
      {"empty account", L"", L"secret", 47},
      {"empty password", L"hero", L"", 47},
      {"127-character account", std::wstring(127, L'a'), L"pw", std::nullopt},
      {"128-character account", std::wstring(128, L'a'), L"pw", 46},
      {"15-character password", L"hero", std::wstring(15, L'p'), std::nullopt},
      {"16-character password", L"hero", std::wstring(16, L'p'), 46},
      {"blank in account", L"he ro", L"pw", 46},
      {"non-ASCII account", L"h\u00E9ro", L"pw", 46},
      {"non-ASCII password too long once narrowed", L"hero", std::wstring(8, L'\u00E9'), 46},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckLoginInput(c.account, c.password), c.message);
  }
}

TEST(LoginResultTable, MapsEveryServerCodeToItsResultAndMessage) {
  // Codes with no row of their own, such as -5 and 206, become kRefused; no message is checked for
  // kSuccess.
  struct Row {
    std::int16_t code;
    LoginResult result;
    int message;
  } rows[] = {
      {0, LoginResult::kSuccess, 46},         {-255, LoginResult::kMaintenance, 49},
      {-11, LoginResult::kOffline, 49},       {101, LoginResult::kIllegal, 57},
      {102, LoginResult::kIllegal, 57},       {201, LoginResult::kMissingField, 58},
      {202, LoginResult::kWrongPassword, 59}, {203, LoginResult::kWrongPassword, 59},
      {204, LoginResult::kBlocked, 60},       {205, LoginResult::kBlocked, 60},
      {901, LoginResult::kInternalError, 61}, {902, LoginResult::kInternalError, 61},
      {-5, LoginResult::kRefused, 46},        {206, LoginResult::kRefused, 46},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(LoginResultFromCode(row.code), row.result);
    if (row.result != LoginResult::kSuccess) {
      EXPECT_EQ(LoginResultMessage(row.result), row.message);
    }
  }
  // These results come from no server code in the table, and each has a message of its own.
  EXPECT_EQ(LoginResultMessage(LoginResult::kSendFailed), 44);
  EXPECT_EQ(LoginResultMessage(LoginResult::kReceiveFailed), 45);
  EXPECT_EQ(LoginResultMessage(LoginResult::kNoConnection), 43);
  EXPECT_EQ(LoginResultMessage(LoginResult::kReserved), 48);
}

class LoginTest : public testing::Test {
 protected:
  // The login goes to the local peer with a 2 s connect limit and a 500 ms limit for the whole
  // reply.
  LoginTest() {
    app_.connection.authAddress = L"127.0.0.1";
    app_.connection.authPort = peer_.port();
    app_.loginTimeouts = {.connect = 2s, .reply = 500ms};
    // No PC-cafe client, whatever other tests run meanwhile.
    app_.cafeService.processName = L"HubCafe.exe-none-" + std::to_wstring(::getpid());
  }

  LoginResult LoginAs(const std::wstring& account, LoginReply& reply) {
    return app_.Login(account, L"pass", reply);
  }

  testing_support::TempWorkingFolder folder_;
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  LoginPeer peer_;
};

TEST_F(LoginTest, SendsTheExactRequestAndReadsTheReply) {
  peer_.Script("hero",
               {.code = 0, .gameAccount = "abc", .loginNumber = -123456, .authentication = "k9"});
  LoginReply reply;
  EXPECT_EQ(LoginAs(L"hero", reply), LoginResult::kSuccess);
  EXPECT_EQ(reply.gameAccount, "abc");
  EXPECT_EQ(reply.loginNumber, -123456);
  EXPECT_EQ(reply.authentication, "k9");

  const auto requests = peer_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request is 150 zero bytes with three fixed header bytes, the account from offset 5 and the
  // password from offset 134, which leaves 16 bytes to the end for the password.
  std::vector<std::uint8_t> expected(150, 0);
  expected[0] = 150;
  expected[2] = 9;
  std::memcpy(&expected[5], "hero", 4);
  std::memcpy(&expected[134], "pass", 4);
  EXPECT_EQ(requests[0], expected);
}

TEST_F(LoginTest, ServerCodesBecomeResultsWithTheReplyKept) {
  peer_.Script("blocked", {.code = 204, .gameAccount = "g", .authentication = "a"});
  peer_.Script("odd", {.code = -5});
  LoginReply reply;
  // The reply's fields are kept even when the code is a failure.
  EXPECT_EQ(LoginAs(L"blocked", reply), LoginResult::kBlocked);
  EXPECT_EQ(reply.gameAccount, "g");
  // A server code outside the table gives kRefused.
  EXPECT_EQ(LoginAs(L"odd", reply), LoginResult::kRefused);
}

TEST_F(LoginTest, UnterminatedReplyFieldsStopAtTheirEnd) {
  LoginPeer::Answer answer;
  answer.raw.assign(53, 'x');
  // 53 bytes of 'x' with bytes 5 and 6 zero make a reply with code 0 and no terminating zero in
  // any text field. Each text therefore stops at its field's end: 31 bytes of account and 11 of
  // authentication.
  answer.raw[5] = answer.raw[6] = 0;  // result code 0
  peer_.Script("hero", answer);
  LoginReply reply;
  EXPECT_EQ(LoginAs(L"hero", reply), LoginResult::kSuccess);
  EXPECT_EQ(reply.gameAccount, std::string(31, 'x'));
  EXPECT_EQ(reply.authentication, std::string(11, 'x'));
}

TEST_F(LoginTest, BrokenExchangesGiveTheirResults) {
  peer_.Script("short", {.kind = Kind::kShortReplyThenClose, .shortBytes = 20});
  peer_.Script("closed", {.kind = Kind::kCloseAtOnce});
  peer_.Script("silent", {.kind = Kind::kSilence});
  LoginReply reply;
  // A reply cut short, a closed connection and silence all count as a failed receive.
  EXPECT_EQ(LoginAs(L"short", reply), LoginResult::kReceiveFailed);
  EXPECT_EQ(LoginAs(L"closed", reply), LoginResult::kReceiveFailed);
  EXPECT_EQ(LoginAs(L"silent", reply), LoginResult::kReceiveFailed);  // after the reply limit
}

// The reply limit (500 ms here) is for the whole reply, not for each piece of it.
TEST_F(LoginTest, TheWholeReplyMustArriveWithinTheReplyLimit) {
  // Ten-byte pieces 20 ms apart bring the whole reply well within 500 ms.
  peer_.Script("pieces", {.gameAccount = "abc", .pieceBytes = 10, .piecePause = 20ms});
  // Every byte comes 100 ms after the one before, the whole reply only after more than 5 s.
  peer_.Script("trickle", {.gameAccount = "abc", .pieceBytes = 1, .piecePause = 100ms});
  LoginReply reply;
  EXPECT_EQ(LoginAs(L"pieces", reply), LoginResult::kSuccess);
  EXPECT_EQ(reply.gameAccount, "abc");
  LoginReply untouched;
  EXPECT_EQ(LoginAs(L"trickle", untouched), LoginResult::kReceiveFailed);
  // A failed receive leaves the caller's reply untouched.
  EXPECT_EQ(untouched.gameAccount, "");
}

TEST_F(LoginTest, AnUnreachableOrNamedServerIsNoConnection) {
  LoginReply reply;
  app_.connection.authAddress = L"localhost";  // names are not looked up
  EXPECT_EQ(LoginAs(L"hero", reply), LoginResult::kNoConnection);
  app_.connection.authAddress = L"127.0.0.1";
  app_.connection.authPort = 1;
  EXPECT_EQ(LoginAs(L"hero", reply), LoginResult::kNoConnection);
  EXPECT_TRUE(peer_.Requests().empty());
}

TEST_F(LoginTest, OversizedTextsAreRefusedWithoutContactingTheServer) {
  LoginReply reply;
  // Login applies the input limits itself, so a 16-character password or a 129-character account
  // is refused before any connection.
  EXPECT_EQ(app_.Login(L"hero", std::wstring(16, L'p'), reply), LoginResult::kRefused);
  EXPECT_EQ(app_.Login(std::wstring(129, L'a'), L"pw", reply), LoginResult::kRefused);
  EXPECT_TRUE(peer_.Requests().empty());
}

TEST(RememberId, EachClickStoresTheNewState) {
  testing_support::TempWorkingFolder folder;
  testing_support::ScriptedUiHost host;
  CPatchProcess app(host);
  app.ToggleRememberId();
  EXPECT_TRUE(app.rememberId);
  // Each toggle rewrites UserInfo.ini with CRLF line ends and the new REMEMBER_ME value.
  EXPECT_EQ(testing_support::ReadFile("UserInfo.ini"), "[USER_INFO]\r\nREMEMBER_ME=1\r\n");
  app.ToggleRememberId();
  EXPECT_FALSE(app.rememberId);
  EXPECT_EQ(testing_support::ReadFile("UserInfo.ini"), "[USER_INFO]\r\nREMEMBER_ME=0\r\n");
}

}  // namespace
