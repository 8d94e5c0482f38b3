// Downloads from a server named "https://..." go over TLS and trust only what the certificate
// store trusts: the system's, or in these tests a throw-away CA. A certificate that does not hold
// fails the request with curl's reason for it.

#include <gtest/gtest.h>

#include "app/patch_process.h"
#include "common/log/throw_type.h"
#include "patch/ftp_mgr.h"
#include "platform/text_codec.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/tls_test_server.h"

namespace {

using namespace std::chrono_literals;
using Certificate = testing_support::TlsTestServer::Certificate;

class HttpsDownloadTest : public testing::Test {
 protected:
  HttpsDownloadTest() {
    testing_support::WriteFile(folder_.path() / "www/patch/1.0.1/GameData.zip", archive_);
  }

  testing_support::TempWorkingFolder folder_;
  const std::string archive_ = std::string(100'000, 'k') + "end";
  testing_support::TlsTestServer server_{folder_.path() / "tls", folder_.path() / "www"};
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
};

TEST_F(HttpsDownloadTest, OnlyACertificateThatHoldsIsAccepted) {
  // The test is skipped, with the server's reason, when a TLS server cannot be run here.
  if (!server_.available()) GTEST_SKIP() << server_.why();
  const struct {
    const char* name;
    Certificate certificate;
    bool trustTestCa;     // false: the system's store, which knows nothing of the test CA
    const char* address;  // the settings' host
    const char* reason;   // empty: the download succeeds
  } cases[] = {
      {"a good certificate", Certificate::kGood, true, "https://127.0.0.1", ""},
      {"a good certificate by name", Certificate::kGood, true, "https://localhost/", ""},
      {"the certificate of another host", Certificate::kWrongHost, true, "https://127.0.0.1",
       "no alternative certificate subject name matches target host name '127.0.0.1'"},
      {"an expired certificate", Certificate::kExpired, true, "https://127.0.0.1",
       "certificate has expired"},
      {"a CA the system does not know", Certificate::kGood, false, "https://127.0.0.1",
       "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no downloaded file and no failure cause, so nothing left by an earlier
    // case counts.
    std::filesystem::remove("GameData.zip");
    app_.SetFailureCause(L"");
    CFTPMgr manager(app_, CacheUse::kAllowCached);
    manager.timeouts = {.connect = 5s, .stall = 5s};
    // Without caFile the manager uses the system's store, which does not hold the test CA.
    if (c.trustTestCa) manager.timeouts.caFile = server_.caFile().string();
    // Each certificate kind is served on its own port.
    const int port = server_.port(c.certificate);
    ASSERT_TRUE(manager.SetServer(L"/patch/", platform::Utf8ToWide(c.address), port));
    // An empty reason marks a case that must succeed. GetFile then returns the byte count, here
    // 100,003.
    if (*c.reason == '\0') {
      EXPECT_EQ(manager.GetFile(L"1.0.1\\GameData.zip", L"GameData.zip", false), archive_.size());
      EXPECT_TRUE(testing_support::SameBytes(testing_support::ReadFile("GameData.zip"), archive_));
      continue;
    }
    // A refused certificate surfaces as a thrown kNoConnection. The failure cause names the
    // address and port, followed by curl's reason.
    try {
      manager.GetFile(L"1.0.1\\GameData.zip", L"GameData.zip", false);
      ADD_FAILURE() << "the download was not refused";
    } catch (eThrowType outcome) {
      EXPECT_EQ(outcome, eThrowType::kNoConnection);
    }
    const std::string cause = platform::WideToUtf8(app_.failureCause());
    EXPECT_TRUE(cause.starts_with("cannot connect to " + std::string(c.address) + " port " +
                                  std::to_string(port) + ": "))
        << cause;
    EXPECT_NE(cause.find(c.reason), std::string::npos) << cause;
    // A refused download leaves neither the target file nor an "r_" partial file behind.
    EXPECT_FALSE(std::filesystem::exists("GameData.zip"));
    EXPECT_FALSE(std::filesystem::exists("r_GameData.zip"));
  }
}

}  // namespace
