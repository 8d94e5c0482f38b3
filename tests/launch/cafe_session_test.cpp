// The PC-cafe exchange of the application object, against a service double on 127.0.0.1 and the
// test login server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <regex>

#include "app/patch_process.h"
#include "launch/cafe_request.h"
#include "platform/text_codec.h"
#include "support/cafe_service.h"
#include "support/login_peer.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CafeService;
using testing_support::LoginPeer;
using testing_support::RefusingPort;

constexpr char kGoodReply[] = R"({"ReturnCode":"S000","PCSessionKey":"KEY-1"})";

class CafeSessionTest : public testing::Test {
 protected:
  CafeSessionTest() {
    app_.cafeService.host = "127.0.0.1";
    // Every test builds its own port list, so the default one is emptied here.
    app_.cafeService.ports.clear();
    // A name of this test's own, so that other tests' programs never pass for it.
    app_.cafeService.processName = L"HubCafe.exe-kvtest" + std::to_wstring(::getpid());
  }

  // Each RefusingPort is kept in refusing_ for the whole test, so its port goes on refusing
  // connections while RequestSessionKey walks the list.
  void AddRefusingPorts(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      refusing_.push_back(std::make_unique<RefusingPort>());
      app_.cafeService.ports.push_back(refusing_.back()->port());
    }
  }

  // Twelve ports, as in the real list, with `service` at `position`.
  void ServiceAt(size_t position, const CafeService& service) {
    // For position 5 this adds five refusing ports, then the service, then six more refusing
    // ports, twelve in all.
    AddRefusingPorts(position);
    app_.cafeService.ports.push_back(service.port());
    AddRefusingPorts(11 - position);
  }

  // The trace lines of the ports from `first` to before `end`.
  std::string PortLines(size_t first, size_t end) const {
    std::string lines;
    for (size_t i = first; i < end; ++i) {
      lines += "port=" + std::to_string(app_.cafeService.ports[i]) + "\n";
    }
    return lines;
  }

  // Captures what RequestSessionKey prints, because its per-port trace is part of what the tests
  // check. Returns whether a reply was decoded.
  bool Request(std::string& output) {
    testing::internal::CaptureStdout();
    const bool decoded = app_.RequestSessionKey();
    output = testing::internal::GetCapturedStdout();
    return decoded;
  }

  // Members are built in declaration order: the temporary folder first, so the application works
  // inside it, and the UI host before app_, which is given that host.
  testing_support::TempWorkingFolder folder_;
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  std::vector<std::unique_ptr<RefusingPort>> refusing_;
};

// The real service listens on 58805, the sixth of the twelve ports; here it is the sixth port of
// a list of free ones, so that tests running at the same time never meet.
TEST_F(CafeSessionTest, TheServiceOnTheSixthPortAnswersAfterFiveRefusals) {
  CafeService service;
  service.AnswerDocument(kGoodReply);
  ServiceAt(5, service);
  // A stale key shows that the reply replaces it.
  app_.sessionKey = "stale";
  std::string output;
  EXPECT_TRUE(Request(output));
  EXPECT_EQ(app_.sessionKey, "KEY-1");
  EXPECT_EQ(output, PortLines(0, 6) + "received=" + kGoodReply + "\nPCSessionKey=KEY-1\n");

  ASSERT_EQ(service.Documents().size(), 1u);
  EXPECT_EQ(service.Documents()[0], SessionKeyRequestText());
  const std::string body = service.Bodies()[0];
  EXPECT_TRUE(body.starts_with("jsoncmd="));
  // After "jsoncmd=" only letters, digits, "/" and lower-case percent escapes are allowed, so any
  // "+" or "=" of the base 64 text must arrive escaped.
  EXPECT_TRUE(std::regex_match(body.substr(8), std::regex("([A-Za-z0-9/]|%[0-9a-f]{2})+"))) << body;
}

TEST_F(CafeSessionTest, AnotherReturnCodeStillSetsTheKey) {
  CafeService service;
  service.AnswerDocument(R"({"ReturnCode":"E204","PCSessionKey":"KEY-2"})");
  ServiceAt(0, service);
  std::string output;
  EXPECT_TRUE(Request(output));
  EXPECT_EQ(app_.sessionKey, "KEY-2");
  // Unlike the S000 reply, this one prints no PCSessionKey line, yet the key is still taken.
  EXPECT_EQ(output, PortLines(0, 1) + R"(received={"ReturnCode":"E204","PCSessionKey":"KEY-2"})"
                                      "\n");
}

TEST_F(CafeSessionTest, UndecodableRepliesAreSkipped) {
  CafeService notBase64;
  notBase64.AnswerRaw("<html>It works!</html>");
  CafeService notJson;
  notJson.AnswerDocument("PCSessionKey=KEY-3");
  CafeService empty;
  empty.AnswerRaw("");
  CafeService good;
  good.AnswerDocument(kGoodReply);
  app_.cafeService.ports = {notBase64.port(), notJson.port(), empty.port(), good.port()};
  std::string output;
  EXPECT_TRUE(Request(output));
  EXPECT_EQ(app_.sessionKey, "KEY-1");
  // Each undecodable answer is traced and passed over, and the walk goes on to the next port. An
  // empty answer prints no received line at all.
  EXPECT_EQ(output, PortLines(0, 1) + "received=\n" +  // no base 64 of whole blocks
                        PortLines(1, 2) + "received=PCSessionKey=KEY-3\n" +  // no JSON
                        PortLines(2, 3) +                                    // an empty answer
                        PortLines(3, 4) + "received=" + kGoodReply + "\nPCSessionKey=KEY-1\n");
}

TEST_F(CafeSessionTest, NoAnswerAnywhereLeavesTheKeyEmpty) {
  AddRefusingPorts(12);
  app_.sessionKey = "stale";
  std::string output;
  // With every port refused, the call reports failure and clears the stale key rather than keeping
  // it.
  EXPECT_FALSE(Request(output));
  EXPECT_EQ(app_.sessionKey, "");
  EXPECT_EQ(output, PortLines(0, 12) + "No response!\n");
}

class CafeReportTest : public CafeSessionTest {
 protected:
  // Points the login at the test peer and the cafe lookup at a single answering service. It then
  // scripts one account that logs in and one that gets code 202, which becomes kWrongPassword.
  CafeReportTest() {
    app_.connection.authAddress = L"127.0.0.1";
    app_.connection.authPort = peer_.port();
    app_.loginTimeouts = {.connect = 2s, .reply = 2s};
    service_.AnswerDocument(kGoodReply);
    app_.cafeService.ports = {service_.port()};
    peer_.Script("hero", LoginPeer::Answer{});  // code 0
    LoginPeer::Answer wrongPassword;
    wrongPassword.code = 202;
    peer_.Script("wrong", wrongPassword);
  }

  // Logs in and throws away what the login prints; only the result matters here.
  LoginResult LoginAs(const std::wstring& account) {
    LoginReply reply;
    testing::internal::CaptureStdout();
    const LoginResult result = app_.Login(account, L"pass", reply);
    testing::internal::GetCapturedStdout();
    return result;
  }

  // A path whose file name is the fixture's own process name, so the program started from it is
  // taken for a running PC-cafe client.
  std::string CafeClientPath() const {
    return "C:\\Cafe\\" + platform::WideToUtf8(app_.cafeService.processName);
  }

  CafeService service_;
  LoginPeer peer_;
};

TEST_F(CafeReportTest, ARunningCafeClientGetsTheKeyReportedOnTheLoginConnection) {
  const auto client = testing_support::StartProgramNamed(CafeClientPath());
  EXPECT_EQ(LoginAs(L"hero"), LoginResult::kSuccess);

  // With a cafe client running, exactly one packet follows the login reply on the same connection:
  // the info packet with the account, this machine's IP and MAC, and the session key.
  const auto reports = peer_.AfterReply(1);
  ASSERT_EQ(reports.size(), 1u);
  const std::vector<std::uint8_t>& report = reports[0];
  ASSERT_EQ(report.size(), kCafeInfoRequestSize);
  EXPECT_EQ(std::vector<std::uint8_t>(report.begin(), report.begin() + 5),
            (std::vector<std::uint8_t>{238, 0, 9, 3, 0}));
  // Reads each field up to its zero, which every field has, as the packet-building test checks.
  auto text = [&](size_t offset) {
    return std::string(reinterpret_cast<const char*>(&report[offset]));
  };
  EXPECT_EQ(text(5), "hero");
  EXPECT_EQ(text(134), app_.ipText);
  EXPECT_EQ(text(166), app_.macText);
  EXPECT_EQ(text(198), "KEY-1");
  // The MAC may be empty, so its form is checked only when present.
  if (!app_.macText.empty()) {
    EXPECT_TRUE(std::regex_match(app_.macText, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
  }
  EXPECT_EQ(service_.Documents().size(), 1u);
}

TEST_F(CafeReportTest, NothingFollowsTheReplyWithoutACafeClientOrAfterAFailedLogin) {
  EXPECT_EQ(LoginAs(L"hero"), LoginResult::kSuccess);
  {
    // The client runs only inside this block.
    const auto client = testing_support::StartProgramNamed(CafeClientPath());
    EXPECT_EQ(LoginAs(L"wrong"), LoginResult::kWrongPassword);
  }
  // Neither login sends anything after its reply: the first has no cafe client, and the second
  // fails. The service got no request, so the session key was fetched in neither case.
  EXPECT_EQ(peer_.AfterReply(2), (std::vector<std::vector<std::uint8_t>>{{}, {}}));
  EXPECT_TRUE(service_.Bodies().empty());
}

}  // namespace
