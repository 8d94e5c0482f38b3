/*
 * Checks how a configured host and port become a ServerAddress. Without a scheme, TLS is used only
 * on port 443. An http or https scheme, matched in any letter case, decides TLS itself, and any
 * path after the host is dropped. BaseUrl joins the scheme, host and port.
 */
#include "patch/server_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerAddressTest, SchemeAndPortDecideTls) {
  const struct {
    const char* host;
    int port;
    // Expected is nullopt when nothing is left for the host once the scheme is taken off, or when
    // the scheme is neither http nor https.
    std::optional<ServerAddress> expected;
  } cases[] = {
      {"patch.example", 80, ServerAddress{false, "patch.example", 80}},
      {"patch.example", 8080, ServerAddress{false, "patch.example", 8080}},
      {"patch.example", 443, ServerAddress{true, "patch.example", 443}},
      {"http://patch.example", 80, ServerAddress{false, "patch.example", 80}},
      {"HTTP://patch.example/", 443, ServerAddress{false, "patch.example", 443}},
      {"https://patch.example", 80, ServerAddress{true, "patch.example", 443}},
      {"https://patch.example", 443, ServerAddress{true, "patch.example", 443}},
      {"HTTPS://127.0.0.1/kv", 8443, ServerAddress{true, "127.0.0.1", 8443}},
      {"https://", 443, std::nullopt},
      {"http:///kv", 80, std::nullopt},
      {"", 80, std::nullopt},
      {"ftp://patch.example", 21, std::nullopt},
  };
  // Port 80 with https is the one case whose port changes, to 443. An explicit http keeps 443 as
  // given, but without TLS.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " port " + std::to_string(c.port));
    EXPECT_EQ(ParseServerAddress(c.host, c.port), c.expected);
  }
  // The port is written even when it is the scheme's usual one.
  EXPECT_EQ((ServerAddress{true, "patch.example", 443}).BaseUrl(), "https://patch.example:443");
  EXPECT_EQ((ServerAddress{false, "127.0.0.1", 8080}).BaseUrl(), "http://127.0.0.1:8080");
}

}  // namespace
