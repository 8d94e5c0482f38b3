#pragma once
// Where the requests to one host of a server go. A host of the settings (one piece of ADDRESS,
// see SplitHosts) is a name or an IP address, optionally after "http://" or "https://" and before
// a "/"; PORT is its port. HTTPS is used for an "https://" host, and for a host without a
// scheme on port 443; an "https://" host with port 80 (the PORT settings leave out) is asked on
// 443, since TLS is not served on the plain HTTP port.

#include <optional>
#include <string>
#include <string_view>

struct ServerAddress {
  bool tls = false;
  std::string host;  // without scheme or path
  int port = 0;

  // "http://host:port" or "https://host:port".
  std::string BaseUrl() const;
  const char* Scheme() const { return tls ? "https" : "http"; }

  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// Nothing when no host is left once the scheme and path are taken off, or the scheme is another
// than HTTP or HTTPS ("ftp://host").
std::optional<ServerAddress> ParseServerAddress(std::string_view host, int port);
