#pragma once
// A TCP connection with bounded waits: connecting, sending and receiving each give up after a
// time-out instead of blocking for ever.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

class TcpConnection {
 public:
  // Connects to a dotted IPv4 address (no name lookup, as the login server is configured by
  // address). Nothing when the text is no IPv4 address or the connection fails in time.
  static std::optional<TcpConnection> ConnectIpv4(const std::string& dottedAddress,
                                                  std::uint16_t port,
                                                  std::chrono::milliseconds timeout);

  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Sends every byte; false on an error or when the peer takes nothing for `timeout`.
  bool SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
  // Fills `buffer` exactly; false on an error, a closed connection, or silence for `timeout`.
  bool ReceiveExactly(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

 private:
  explicit TcpConnection(int fd) : fd_(fd) {}
  bool WaitFor(short events, std::chrono::milliseconds timeout) const;

  int fd_ = -1;
};

}  // namespace platform
