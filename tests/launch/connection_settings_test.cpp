/*
 * Checks how the application turns PatcherConfig.ini and Config.ini into its connection state: the
 * patch and check server lists, with values inherited from the first entry, the stored location,
 * multi-host addresses, version and self-update settings, and the messages shown when settings are
 * missing. It also checks ApplyRemoteSettings on XML documents, including its limits on nesting
 * and attributes, and LoadRemoteSettings fetching that document. The fixture points the default
 * patch host at a port where nothing listens, so ConnectInit's remote fetch fails and the file
 * values stand.
 */
#include <gtest/gtest.h>

#include "app/patch_process.h"
#include "launch/remote_settings.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "ui/layout/xml_guard.h"

namespace {

using testing_support::WriteFile;

class ConnectionSettingsTest : public testing::Test {
 protected:
  ConnectionSettingsTest() {
    app_.connection.defaultPatchHost = "127.0.0.1";
    app_.connection.defaultPatchPort = 1;  // nothing listens: the remote settings stay away
  }

  // Writes Config.ini, then rebuilds the configuration object, so that the stored SERVER value is
  // the one ConnectInit reads.
  void UseLocation(const char* configIni) {
    WriteFile("Config.ini", configIni);
    app_.config = std::make_unique<CConfigXml>("en");
  }

  testing_support::TempWorkingFolder folder_;
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
};

TEST_F(ConnectionSettingsTest, BuildsThePatchServerListWithInheritedValues) {
  WriteFile("PatcherConfig.ini",
            "[CONFIG_VER]\nMINIMUM_MAJOR=1\nMINIMUM_MINOR=2\nMINIMUM_TINY=3\n"
            "[SERVER_INFO]\nADDRESS=a.example\nPORT=8080\nSUB_ADDRESS=patch\n"
            "ADDRESS_1=b.example\nSUB_ADDRESS_1=other\nADDRESS_2=c.example\nPORT_2=81\n"
            "ADDRESS_4=unreachable.example\nAUTH_IP=10.0.0.1\nGATE_IP=10.0.0.2\n"
            "BUFFER_SIZE=32768\n");
  UseLocation("[CONFIG]\nSERVER=1\n");
  app_.ConnectInit();

  const auto& servers = app_.connection.patchServers;
  ASSERT_EQ(servers.size(), 3u);  // the gap after ADDRESS_2 ends the list
  // Entries without PORT or SUB_ADDRESS take the first entry's values. b keeps 8080 with its own
  // sub-path, and c keeps /patch/ with its own port 81. Sub-paths are wrapped in slashes.
  struct Expected {
    const wchar_t* address;
    std::uint16_t port;
    const wchar_t* subPath;
  } expected[] = {{L"a.example", 8080, L"/patch/"},
                  {L"b.example", 8080, L"/other/"},
                  {L"c.example", 81, L"/patch/"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(servers[i].address, expected[i].address);
    EXPECT_EQ(servers[i].port, expected[i].port);
    EXPECT_EQ(servers[i].subPath, expected[i].subPath);
  }
  // SERVER=1 in Config.ini selects the second entry.
  EXPECT_EQ(app_.selectedServerIndex, 1);
  // The version parts are packed with the major at bit 48, the minor at bit 32 and the tiny in the
  // low 32 bits: (1 << 16 | 2) << 32 | 3.
  EXPECT_EQ(app_.connection.minimumPatcherVersion, ((std::uint64_t{1} << 16 | 2) << 32) | 3);
  EXPECT_EQ(app_.connection.authAddress, L"10.0.0.1");
  // No AUTH_PORT is written, so 3000 is the port used when none is given.
  EXPECT_EQ(app_.connection.authPort, 3000);
  EXPECT_EQ(app_.connection.gateAddress, L"10.0.0.2");
  EXPECT_EQ(app_.connection.downloadBlockSize, 32768);
  // There is no [DEBUG] PatcherPatch key, so self-update stays on.
  EXPECT_TRUE(app_.selfUpdateEnabled);
}

TEST_F(ConnectionSettingsTest, AStoredLocationBeyondTheListChangesNothing) {
  WriteFile("PatcherConfig.ini", "[SERVER_INFO]\nADDRESS=a\nADDRESS_1=b\nBUFFER_SIZE=65536\n");
  UseLocation("[CONFIG]\nSERVER=2\n");
  app_.ConnectInit();
  // SERVER=2 points past the two entries, so no location is taken and SelectServer falls back to
  // the first entry.
  EXPECT_EQ(app_.selectedServerIndex, -1);
  EXPECT_EQ(SelectServer(app_.connection.patchServers, app_.selectedServerIndex)->address, L"a");
  // A BUFFER_SIZE of 65536 leaves the block size unset, while 32768 in the test above is kept.
  EXPECT_FALSE(app_.connection.downloadBlockSize.has_value());
}

TEST_F(ConnectionSettingsTest, MultiHostAddressesAreDrawnAndTriedInTurn) {
  // An unquoted ";" starts a comment: several hosts are written in quotes.
  WriteFile("PatcherConfig.ini", "[SERVER_INFO]\nADDRESS=\"a;b;;c\"\n");
  UseLocation("");
  app_.ConnectInit();
  // Empty pieces between semicolons are dropped, and hostPick is a drawn position among the three
  // tokens.
  EXPECT_EQ(app_.connection.hostTokens, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_LT(app_.connection.hostPick, 3);
  app_.CheckConnectInit();  // runs last at start-up: the drawn position is gone
  EXPECT_EQ(app_.connection.hostPick, 0);
  EXPECT_TRUE(app_.connection.hostTokens.empty());

  // The try order starts at the given position and wraps round, so from 2 it is c, a, b. A value
  // made only of separators gives no hosts.
  EXPECT_EQ(HostsInTryOrder(L"a;b;;c", 0), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(HostsInTryOrder(L"a;b;;c", 2), (std::vector<std::wstring>{L"c", L"a", L"b"}));
  EXPECT_TRUE(HostsInTryOrder(L";;", 1).empty());
}

TEST_F(ConnectionSettingsTest, AnEmptyPatchAddressShowsMessage51) {
  WriteFile("PatcherConfig.ini", "[CONFIG_VER]\nMINIMUM_MAJOR=1\n[SERVER_INFO]\nPORT=80\n");
  app_.ConnectInit();
  // Without ADDRESS the patch list cannot be built: message 51 is shown with no format, and
  // MINIMUM_MAJOR=1 is not applied.
  EXPECT_EQ(app_.statusMessageId(), 51);
  EXPECT_EQ(app_.statusFormat(), L"");
  EXPECT_EQ(app_.connection.minimumPatcherVersion, 0u);
}

TEST_F(ConnectionSettingsTest, SelfUpdateIsTurnedOffOnlyByZero) {
  // Only the exact value "0" turns self-update off; "no" does not. The flag is reset before each
  // pass, so a false from the previous pass cannot carry over.
  for (const auto& [value, enabled] : {std::pair{"0", false}, {"no", true}, {"1", true}}) {
    SCOPED_TRACE(value);
    WriteFile("PatcherConfig.ini",
              std::string("[SERVER_INFO]\nADDRESS=a\n[DEBUG]\nPatcherPatch=") + value);
    app_.selfUpdateEnabled = true;
    app_.ConnectInit();
    EXPECT_EQ(app_.selfUpdateEnabled, enabled);
  }
}

TEST_F(ConnectionSettingsTest, WithoutSettingsTheDefaultPatchHostIsTheCheckServer) {
  // Without PatcherConfig.ini, ConnectInit leaves an existing list alone. CheckConnectInit then
  // falls back to the default patch host and port, with /kv/ as the sub-path.
  app_.connection.patchServers = {ServerEntry{L"kept", L"", 80, L""}};
  app_.ConnectInit();
  EXPECT_EQ(app_.connection.patchServers.size(), 1u);  // unchanged
  EXPECT_EQ(app_.connection.minimumPatcherVersion, 0u);

  app_.CheckConnectInit();
  ASSERT_EQ(app_.connection.checkServers.size(), 1u);
  EXPECT_EQ(app_.connection.checkServers[0].address, L"127.0.0.1");
  EXPECT_EQ(app_.connection.checkServers[0].port, 1);
  EXPECT_EQ(app_.connection.checkServers[0].subPath, L"/kv/");
}

TEST_F(ConnectionSettingsTest, CheckServersCarryTheirNames) {
  WriteFile("PatcherConfig.ini",
            "[CHECK_INFO]\nADDRESS=check.example\nPORT=8000\nSUB_ADDRESS=kv\nNAME=Europe\n"
            "ADDRESS_1=check2.example\nNAME_1=Asia\nSUB_ADDRESS_1=\n");
  UseLocation("[CONFIG]\nSERVER=1\n");
  // The second check server is the selected one, so its name goes on the location button.
  app_.selectedServerIndex = 1;
  app_.LoadConnectionSettings();
  const auto& checks = app_.connection.checkServers;
  ASSERT_EQ(checks.size(), 2u);
  // Port 8000 is inherited from the first entry.
  EXPECT_EQ(checks[1].port, 8000);
  EXPECT_EQ(checks[1].subPath, L"");  // given empty: not inherited
  EXPECT_EQ(checks[1].name, L"Asia");
  EXPECT_EQ(host_.locationButtonText, L"Asia");
  EXPECT_EQ(app_.statusFormat(), L"%s");
  EXPECT_EQ(app_.statusMessageId(), 1);
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// An AuthInfo start tag with `count` attributes.
std::string AuthInfoWithAttributes(std::size_t count) {
  // For a count of 2 this gives "<AuthInfo a0='1' a1='1'>".
  std::string tag = "<AuthInfo";
  for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "='1'";
  return tag + ">";
}

// AuthInfo is found at any depth, and values in its nested children count too. A later AuthInfo
// overrides an earlier one only for the values it gives, so AuthPort 1 from the first one
// survives. A whole document is ignored once its nesting or an element's attributes pass their
// limits.
TEST(RemoteSettings, TheLastAuthInfoWinsAndEmptyElementsKeepValues) {
  // Each case names a document and the three values expected after applying it. With 300 wrappers
  // the nesting cases are refused, while 198 wrappers, which put AuthIP 200 levels deep, are still
  // read.
  struct Case {
    const char* name;
    std::string document;
    const wchar_t* authAddress;
    std::uint16_t authPort;
    const wchar_t* gateAddress;
  } cases[] = {
      {"empty document", "", L"file-ip", 3000, L"file-gate"},
      {"two AuthInfo",
       "<Root><AuthInfo><AuthIP>1.1.1.1</AuthIP><AuthPort>1</AuthPort></AuthInfo>"
       "<Deep><AuthInfo><Group><AuthIP>2.2.2.2</AuthIP></Group><GateIP>g</GateIP></AuthInfo></Deep>"
       "</Root>",
       L"2.2.2.2", 1, L"g"},
      {"elements without text",
       "<AuthInfo><AuthIP/><AuthPort></AuthPort><GateIP>g</GateIP></AuthInfo>", L"file-ip", 3000,
       L"g"},
      {"outside AuthInfo", "<Root><AuthIP>9.9.9.9</AuthIP></Root>", L"file-ip", 3000, L"file-gate"},
      {"broken XML keeps what was read", "<AuthInfo><AuthIP>3.3.3.3</AuthIP><GateIP>", L"3.3.3.3",
       3000, L"file-gate"},
      {"hostile nesting", std::string(100'000, '<') + "AuthInfo>", L"file-ip", 3000, L"file-gate"},
      // Nesting the parser sees, hidden from a count of "<" and "</" by markup that holds them.
      {"nesting behind closing tags in a comment",
       "<!--" + Repeated("</", 300) + "-->" + Repeated("<a>", 300) +
           "<AuthInfo><AuthIP>5.5.5.5</AuthIP></AuthInfo>",
       L"file-ip", 3000, L"file-gate"},
      {"nesting behind quoted \"/>\"",
       Repeated("<a b=\"/>\">", 300) + "<AuthInfo><AuthIP>5.5.5.5</AuthIP></AuthInfo>", L"file-ip",
       3000, L"file-gate"},
      {"nesting behind a declaration that ends inside quotes",
       "<?xml 6ersion=\"x>" + Repeated("<a>", 300) +
           "<AuthInfo><AuthIP>5.5.5.5</AuthIP></AuthInfo>\"?>",
       L"file-ip", 3000, L"file-gate"},
      {"nesting at the limit",
       Repeated("<a>", 198) + "<AuthInfo><AuthIP>6.6.6.6</AuthIP></AuthInfo>", L"6.6.6.6", 3000,
       L"file-gate"},
      // The parser's time grows with the square of an element's attributes.
      {"attributes at the limit",
       AuthInfoWithAttributes(kMaxXmlAttributes) + "<AuthIP>7.7.7.7</AuthIP></AuthInfo>",
       L"7.7.7.7", 3000, L"file-gate"},
      {"attributes past the limit",
       AuthInfoWithAttributes(kMaxXmlAttributes + 1) + "<AuthIP>7.7.7.7</AuthIP></AuthInfo>",
       L"file-ip", 3000, L"file-gate"},
      // The parser steps over a whole UTF-8 character, and so past the end of a text cut inside
      // one: what it finds there is zeros, never what lies behind the document in memory. The cut
      // character is read as it stands, as the other broken texts are.
      {"text cut inside a character",
       "<?xml version=\"1.0\"?><PatcherConfig><AuthInfo><AuthIP>1.2.3.4</AuthIP><GateIP>\xe0",
       L"1.2.3.4", 3000, L"\xFFFD"},
      {"element cut inside a character",
       "<?xml version=\"1.0\"?><PatcherConfig><AuthInfo><AuthIP>1\xf0", L"1\xFFFD", 3000,
       L"file-gate"},
  };
  // Every case starts from the same file values, so any value a document leaves alone shows as
  // file-ip, 3000 or file-gate.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionState state;
    state.authAddress = L"file-ip";
    state.authPort = 3000;
    state.gateAddress = L"file-gate";
    ApplyRemoteSettings(c.document, state);
    EXPECT_EQ(state.authAddress, c.authAddress);
    EXPECT_EQ(state.authPort, c.authPort);
    EXPECT_EQ(state.gateAddress, c.gateAddress);
  }
}

TEST(RemoteSettings, AreFetchedFromTheDefaultPatchHost) {
  testing_support::TempWorkingFolder folder;
  // The document is served as srv/kv/PatcherConfig.xml, so the request path is
  // /kv/PatcherConfig.xml on the default patch host.
  WriteFile("srv/kv/PatcherConfig.xml", "<AuthInfo><AuthIP>4.4.4.4</AuthIP></AuthInfo>");
  testing_support::TestHttpServer server(folder.path() / "srv");
  testing_support::ScriptedUiHost host;
  CPatchProcess app(host);
  app.connection.defaultPatchHost = server.host();
  app.connection.defaultPatchPort = static_cast<std::uint16_t>(server.port());
  app.LoadRemoteSettings();
  EXPECT_EQ(app.connection.authAddress, L"4.4.4.4");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/kv/PatcherConfig.xml");
  // The fetch names itself "Anonymous", unlike the "HTTP" agent of HttpRequest.
  EXPECT_EQ(requests[0].userAgent, "Anonymous");

  // An error page, such as a proxy's, is no document.
  server.SetFault("/kv/PatcherConfig.xml",
                  {.status = 502, .body = "<AuthInfo><AuthIP>6.6.6.6</AuthIP></AuthInfo>"});
  app.LoadRemoteSettings();
  EXPECT_EQ(app.connection.authAddress, L"4.4.4.4");
  server.ClearFaults();
  server.ClearRequests();

  // A patcher that carries release keys trusts nothing unsigned: the document could move the
  // login server to someone else's.
  app.connection.authAddress = L"file-ip";
  // Any non-empty key list is enough; with one set, no request is made at all.
  app.releaseKeys = std::vector<std::string>{std::string(32, 'k')};
  app.LoadRemoteSettings();
  EXPECT_EQ(app.connection.authAddress, L"file-ip");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
