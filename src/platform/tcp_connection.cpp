/*
 * Wraps a non-blocking IPv4 TCP socket. Each call fixes one deadline at its start and loops over
 * partial sends or receives, waiting in poll through WaitUntil until that deadline. The object
 * owns the file descriptor: a move hands it over and leaves -1 behind, and the destructor closes
 * it.
 */
#include "platform/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

std::optional<TcpConnection> TcpConnection::ConnectIpv4(const std::string& dottedAddress,
                                                        std::uint16_t port,
                                                        std::chrono::milliseconds timeout) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_aton(dottedAddress.c_str(), &address.sin_addr) == 0) return std::nullopt;

  // Non-blocking, so connect, send and recv return at once and all waiting goes through poll;
  // CLOEXEC keeps the socket out of programs this process starts.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // The socket is owned from here, so every failed return below closes it.
  TcpConnection connection(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    // EINPROGRESS means the connect goes on in the background. The socket becoming writable marks
    // its end, and SO_ERROR then tells whether it succeeded.
    if (errno != EINPROGRESS || !connection.WaitUntil(POLLOUT, deadline)) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return std::nullopt;
    }
  }
  return connection;
}

// `other` is left at -1, so its destructor closes nothing.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // The descriptor already held is closed before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpConnection::~TcpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool TcpConnection::WaitUntil(short events, Deadline deadline) const {
  pollfd entry{fd_, events, 0};
  for (;;) {
    // Rounded up, so that a wait never ends just short of the deadline and spins.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // poll also reports ready on an error or a hang-up, and the next send or recv then reports the
    // failure. An interrupted poll is retried with the remaining time worked out again.
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool TcpConnection::SendAll(std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds timeout) {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE instead of raising SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // The deadline fixed at the start bounds all the waits together, not each one alone.
      if (!WaitUntil(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool TcpConnection::ReceiveExactly(std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds timeout) {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  while (!buffer.empty()) {
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) {
      buffer = buffer.subspan(static_cast<size_t>(got));
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitUntil(POLLIN, deadline)) return false;
    } else {
      return false;  // closed by the peer, or an error
    }
  }
  return true;
}

}  // namespace platform
