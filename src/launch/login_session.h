#pragma once
// One login exchange with the login server.

#include <cstdint>
#include <functional>
#include <string>

#include "launch/login.h"

namespace platform {
class TcpConnection;
}

struct LoginServer {
  std::wstring address;  // a dotted IPv4 address: no name is looked up
  std::uint16_t port = 0;
  LoginTimeouts timeouts;
};

// Called on a successful login, on the still open connection, with the account's 8-bit name.
using CafeReporter = std::function<void(platform::TcpConnection&, const std::string& account)>;

// Connects, sends the request for `account` and `password` and reads the whole reply, which
// fills `reply` whatever its result code says. A name or password that does not fit its field is
// refused without a connection (a cut password is a wrong one).
LoginResult ExchangeLogin(const LoginServer& server, const std::wstring& account,
                          const std::wstring& password, LoginReply& reply,
                          const CafeReporter& reportCafe);
