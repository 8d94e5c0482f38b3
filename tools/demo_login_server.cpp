// demo-login-server: the login server of the demo release, on 127.0.0.1. It speaks the login
// protocol (a 150-byte request, a 53-byte reply) and knows these accounts:
//   demo / demo   logs in: game account "demo", login number 1001, authentication "k9demo"
//   blocked       server code 204 (the account is blocked)
//   maintenance   server code -255 (the servers are down for maintenance)
// Any other account or password gets server code 202 (wrong account or password). A PC-cafe
// report that follows a successful login is read and acknowledged. It prints the port it listens
// on and runs until stopped; each login is logged on standard error, without the password.
//
// usage: demo-login-server [PORT] [--port-file FILE]      (PORT 0 or absent: any free port)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

#include "launch/cafe_request.h"
#include "launch/login.h"
#include "launch/packet_fields.h"

namespace {

constexpr int kPatienceMs = 10'000;  // a client silent for this long is dropped

bool ReceiveAll(int client, std::span<std::uint8_t> buffer) {
  size_t got = 0;
  while (got < buffer.size()) {
    pollfd entry{client, POLLIN, 0};
    if (::poll(&entry, 1, kPatienceMs) <= 0) return false;
    const ssize_t n = ::recv(client, buffer.data() + got, buffer.size() - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void Send(int client, std::span<const std::uint8_t> bytes) {
  [[maybe_unused]] const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::int16_t ServerCode(const std::string& account, const std::string& password) {
  if (account == "demo" && password == "demo") return 0;
  if (account == "blocked") return 204;
  if (account == "maintenance") return -255;
  return 202;
}

std::array<std::uint8_t, kLoginReplySize> Reply(std::int16_t code) {
  std::array<std::uint8_t, kLoginReplySize> reply{};
  reply[0] = kLoginReplySize;
  reply[2] = 9;  // protocol mark
  reply[5] = static_cast<std::uint8_t>(code & 0xFF);
  reply[6] = static_cast<std::uint8_t>((code >> 8) & 0xFF);
  if (code != 0) return reply;
  const std::span<std::uint8_t> fields(reply);
  PutFieldText(fields.subspan(7, 31), "demo");
  const std::uint32_t number = 1001;
  for (size_t i = 0; i < 4; ++i) reply[38 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  PutFieldText(fields.subspan(42, 11), "k9demo");
  return reply;
}

void Serve(int client) {
  std::array<std::uint8_t, kLoginRequestSize> request{};
  if (!ReceiveAll(client, request)) return;
  const std::span<const std::uint8_t> fields(request);
  const std::string account = GetFieldText(fields.subspan(5, kAccountField));
  const std::string password = GetFieldText(fields.subspan(5 + kAccountField, kPasswordField));
  const std::int16_t code = ServerCode(account, password);
  std::cerr << "login " << account << ": server code " << code << std::endl;
  Send(client, Reply(code));
  if (code != 0) return;
  std::array<std::uint8_t, kCafeInfoRequestSize> report{};
  if (!ReceiveAll(client, report)) return;  // no PC-cafe client: the patcher just closes
  std::cerr << "PC-cafe report for " << account << ", session key \""
            << GetFieldText(std::span<const std::uint8_t>(report).subspan(198, 40)) << "\""
            << std::endl;
  const std::array<std::uint8_t, kCafeInfoReplySize> acknowledgement = {kCafeInfoReplySize, 0, 9,
                                                                        3};
  Send(client, acknowledgement);
}

// A listening socket on 127.0.0.1:`port` (0: any free port, then set to the one taken); -1 when
// it cannot be set up.
int Listen(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string portFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos &&
               arg.size() <= 5) {
      port = std::stoi(arg);
    } else {
      std::cerr << "usage: demo-login-server [PORT] [--port-file FILE]\n";
      return 64;
    }
  }
  const int listener = Listen(port);
  if (listener < 0) {
    std::cerr << "demo-login-server: cannot listen\n";
    return 69;
  }
  std::cout << port << std::endl;
  if (!portFile.empty()) std::ofstream(portFile) << port << "\n";
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}
