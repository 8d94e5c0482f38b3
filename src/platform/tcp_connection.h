#pragma once
// A TCP connection with bounded waits: connecting, sending and receiving each give up when their
// time is over instead of blocking for ever. A time limit bounds the whole call, however the peer
// paces its bytes: a peer that trickles one byte now and then cannot stretch it.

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

  // Sends every byte; false on an error or when not all of them are sent within `timeout`.
  bool SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
  // Fills `buffer` exactly; false on an error, a closed connection, or when the whole buffer has
  // not arrived within `timeout`. What did arrive is left in `buffer`.
  bool ReceiveExactly(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit TcpConnection(int fd) : fd_(fd) {}
  // False when `deadline` passes first.
  bool WaitUntil(short events, Deadline deadline) const;

  int fd_ = -1;
};

}  // namespace platform
