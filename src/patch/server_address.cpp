/*
 * Turns a settings host and port into a ServerAddress by taking off a scheme, matched in any ASCII
 * case, and any path; BaseUrl joins them back.
 */
#include "patch/server_address.h"

#include "platform/text_codec.h"

namespace {

constexpr int kPlainPort = 80;
constexpr int kTlsPort = 443;

// Strips `prefix` only when `text` begins with it, in any ASCII case; otherwise `text` is left
// unchanged.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size() ||
      !platform::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix)) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string ServerAddress::BaseUrl() const {
  return std::string(Scheme()) + "://" + host + ":" + std::to_string(port);
}

std::optional<ServerAddress> ParseServerAddress(std::string_view host, int port) {
  ServerAddress address;
  address.port = port;
  if (TakePrefix(host, "https://")) {
    address.tls = true;
    if (port == kPlainPort) address.port = kTlsPort;
  } else if (!TakePrefix(host, "http://")) {
    // Without a scheme, TLS is used only on port 443.
    if (host.find("://") != std::string_view::npos) return std::nullopt;
    address.tls = port == kTlsPort;
  }
  host = host.substr(0, host.find('/'));
  if (host.empty()) return std::nullopt;
  address.host = std::string(host);
  return address;
}
