#pragma once
// The PC-cafe session key: asked of the local service of the PC-cafe client, and reported with
// the machine's network identity to the login server on the login connection.

#include <chrono>
#include <optional>
#include <string>

#include "launch/cafe_request.h"

namespace platform {
class TcpConnection;
}

struct CafeReport {
  std::string account;
  std::string ipText;
  std::string macText;
  std::string sessionKey;
};

// Tries the service's ports in turn; the key of the first reply that decodes, nothing when none
// does. Prints each port, the decoded reply and the key on standard output (the exchange's only
// trace).
std::optional<std::string> RequestCafeSessionKey(const CafeServiceSettings& cafeService);

// Sends the report on the login connection and waits up to `limit` for its acknowledgement, whose
// absence changes nothing.
void SendCafeReport(platform::TcpConnection& socket, const CafeReport& report,
                    std::chrono::milliseconds limit);
