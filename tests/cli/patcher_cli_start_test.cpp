// patcher-cli --start: the update, then the Start button's clean-up, login and game start.

#include <gtest/gtest.h>

#include "app/messages/select_language.h"
#include "cli/patcher_cli_fixture.h"
#include "common/messages/message_table.h"
#include "platform/text_codec.h"
#include "support/fake_game.h"
#include "ui/embedded_resource.h"
#include "ui/file_system.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LoginPeer;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Arguments = std::vector<std::string>;
using Kind = LoginPeer::Answer::Kind;

// Builds a login answer that sets only a result code and leaves every other field at its default.
// The refused-login table uses it.
LoginPeer::Answer Code(std::int16_t code) {
  LoginPeer::Answer answer;
  answer.code = code;
  return answer;
}

// An answer of kind kCloseAtOnce, used for the row where the connection closes; the test expects
// message 45 for it.
LoginPeer::Answer ClosedAtOnce() {
  LoginPeer::Answer answer;
  answer.kind = Kind::kCloseAtOnce;
  return answer;
}

class PatcherCliStartTest : public testing_support::PatcherCliTest {
 protected:
  // Every test here starts with three things: a release whose deletion list names data/old.txt, a
  // fake game at system/korvantis.exe whose start WaitForGameStart later reads from record_, and a
  // peer scripted to accept "hero" with game account hero_g, login number 77 and authentication
  // k9. Those three values are the ones expected on the game's command line.
  PatcherCliStartTest() {
    WriteFile(folder_.path() / "srv/kv/delete.txt", "data/old.txt\n");
    testing_support::WriteFakeGame(game_ / "system/korvantis.exe", record_);
    LoginPeer::Answer success;
    success.gameAccount = "hero_g";
    success.loginNumber = 77;
    success.authentication = "k9";
    peer_.Script("hero", success);
  }

  // What the player reads for a message: the message table patcher-cli loads for its language.
  static std::string Box(int message) {
    // Loads the SEA message table from the embedded resource archive, so the expected text follows
    // the table instead of a copy held in the test. The "[Korvantis] " prefix and the newline are
    // how the text must appear in patcher-cli's output.
    CFileSystem files;
    EXPECT_TRUE(files.Init("no-such-executable", EmbeddedResourceArchive()));
    EXPECT_TRUE(LoadMsgFromINI(L"SEA", files));
    return "[Korvantis] " + platform::WideToUtf8(GetMessageText(message)) + "\n";
  }

  const fs::path record_ = folder_.path() / "started";
};

// There are two cases. With Remember-ID on, the name must be written back as NAME=hero. With
// --account and Remember-ID off, NAME must be left empty. In both, the update must reach 1.0.3 and
// delete data/old.txt before the game starts.
TEST_F(PatcherCliStartTest, PatchesThenStartsTheGameInItsSystemFolder) {
  struct Case {
    const char* name;
    Arguments arguments;
    std::string userInfo;
    std::string storedName;
  } cases[] = {
      {"remembered name, remembered again", {"--start"}, "NAME=hero\r\nREMEMBER_ME=1\r\n", "hero"},
      {"Remember-ID off", {"--start", "--account", "hero"}, "NAME=old\r\nREMEMBER_ME=0\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(game_ / "UserInfo.ini", "[USER_INFO]\r\n" + c.userInfo);
    WriteFile(game_ / "data/old.txt", "kept");
    // Removing the record means WaitForGameStart can only see this case's start, not the previous
    // one's.
    fs::remove(record_);
    std::string output;

    EXPECT_EQ(Run(c.arguments, "secret\n", output), 0) << output;
    EXPECT_EQ(ReadFile(game_ / "patch.id"), "1.0.3");
    EXPECT_FALSE(fs::exists(game_ / "data/old.txt"));  // named by the deletion list
    const auto start = testing_support::WaitForGameStart(record_);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->folder, fs::canonical(game_ / "system"));
    // The game must start in system/ with the account, login number and authentication from the
    // peer's answer.
    EXPECT_EQ(start->arguments, (Arguments{"-id", "hero_g", "-num", "77", "-auth", "k9", "-server",
                                           "127.0.0.1", "-Nation", "5", "-Language", "0"}));
    const auto text = platform::WideToUtf8(L"NAME=" + platform::Utf8ToWide(c.storedName));
    EXPECT_NE(ReadFile(game_ / "UserInfo.ini").find(text + "\r\n"), std::string::npos);
    const auto request = peer_.Requests().back();
    // The password read from standard input must start at byte 134 of the last login request,
    // NUL-terminated, and without the newline that "secret\n" carried.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request[134])), "secret");
  }
}

// Each row runs under its own account, so the peer's script for that account decides the answer.
// Every row must exit with 10 and print its message text. Several codes share message 49, and a
// code the CLI does not recognise falls back to 46.
TEST_F(PatcherCliStartTest, EachRefusedLoginShowsItsMessageAndStartsNothing) {
  struct Case {
    const char* name;
    std::string account;
    LoginPeer::Answer answer;
    int message;
  } cases[] = {
      {"maintenance", "a1", Code(-255), 49},
      {"offline", "a2", Code(-11), 49},
      {"illegal", "a3", Code(102), 57},
      {"missing field", "a4", Code(201), 58},
      {"wrong password", "a5", Code(203), 59},
      {"blocked", "a6", Code(205), 60},
      {"internal error", "a7", Code(901), 61},
      {"unknown code", "a8", Code(-5), 46},
      {"connection closed", "a9", ClosedAtOnce(), 45},
      {"no account", "", {}, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Script(c.account, c.answer);
    std::string output;
    EXPECT_EQ(Run({"--start", "--account", c.account}, "secret\n", output), 10);
    EXPECT_NE(output.find(Box(c.message)), std::string::npos) << output;
  }
  // Checked after all rows: a refused login must neither write UserInfo.ini nor start the game.
  EXPECT_FALSE(fs::exists(game_ / "UserInfo.ini"));
  EXPECT_FALSE(fs::exists(record_));
}

// A 500 on /kv/patch.id stops the update, and the login server must then see no request at all.
TEST_F(PatcherCliStartTest, NoLoginWhenTheUpdateDidNotFinish) {
  testing_support::TestHttpServer::Fault broken;
  broken.status = 500;
  server_.SetFault("/kv/patch.id", broken);
  std::string output;
  EXPECT_NE(Run({"--start", "--account", "hero"}, "secret\n", output), 0);
  EXPECT_TRUE(peer_.Requests().empty());
}

}  // namespace
