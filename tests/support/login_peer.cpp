/*
 * Runs a login server on a background thread: the constructor opens the listener and a wake pipe,
 * then starts Serve, which accepts connections one at a time and hands each to Respond. Respond
 * reads the request, records it, and picks the scripted Answer by account name. It sends
 * ReplyBytes as paced by SendPaced, and for kReply it reads and records the follow-up report.
 * Every wait polls the wake pipe too, so the destructor's single byte ends all of them before it
 * joins the thread; the recorded vectors are shared with test threads under mutex_.
 */
#include "support/login_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace testing_support {

LoginPeer::LoginPeer() {
  listener_ = BindLoopbackSocket(port_);
  if (listener_ < 0 || ::listen(listener_, 8) != 0 || ::pipe(wake_) != 0) {
    throw std::runtime_error("login peer: cannot listen");
  }
  thread_ = std::thread([this] { Serve(); });
}

LoginPeer::~LoginPeer() {
  // The byte is never read, so the pipe stays readable and each later wait in the thread returns
  // at once, even a kSilence hold or a paced pause.
  const char stop = 's';
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LoginPeer::Script(const std::string& account, Answer answer) {
  std::lock_guard lock(mutex_);
  script_[account] = std::move(answer);
}

std::vector<std::vector<std::uint8_t>> LoginPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::vector<std::uint8_t>> LoginPeer::AfterReply(size_t connections) const {
  std::unique_lock lock(mutex_);
  recorded_.wait_for(lock, std::chrono::seconds(10),
                     [&] { return afterReply_.size() >= connections; });
  return afterReply_;
}

std::vector<std::uint8_t> LoginPeer::ReplyBytes(const Answer& answer) {
  if (!answer.raw.empty()) return answer.raw;
  // Unset bytes stay zero, so texts shorter than their field end in a zero. Both numbers are
  // little-endian: code 0x0102 gives 0x02 at byte 5 and 0x01 at byte 6.
  std::vector<std::uint8_t> reply(53, 0);
  reply[0] = 53;
  reply[2] = 9;
  reply[5] = static_cast<std::uint8_t>(answer.code & 0xFF);
  reply[6] = static_cast<std::uint8_t>((answer.code >> 8) & 0xFF);
  std::memcpy(&reply[7], answer.gameAccount.data(),
              std::min<size_t>(answer.gameAccount.size(), 30));
  for (int i = 0; i < 4; ++i) {
    reply[38 + i] = static_cast<std::uint8_t>(
        (static_cast<std::uint32_t>(answer.loginNumber) >> (8 * i)) & 0xFF);
  }
  std::memcpy(&reply[42], answer.authentication.data(),
              std::min<size_t>(answer.authentication.size(), 10));
  return reply;
}

bool LoginPeer::WaitReadable(int fd, int milliseconds) const {
  pollfd entries[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (::poll(entries, 2, milliseconds) <= 0) return false;
  // This returns false on timeout, error or stop. POLLHUP counts, so a closed client still reaches
  // recv, which then returns 0.
  return (entries[1].revents & POLLIN) == 0 && (entries[0].revents & (POLLIN | POLLHUP)) != 0;
}

bool LoginPeer::StopsWithin(std::chrono::milliseconds pause) const {
  pollfd entry{wake_[0], POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(pause.count())) > 0;
}

void LoginPeer::SendPaced(int client, const std::vector<std::uint8_t>& bytes,
                          const Answer& answer) const {
  // With 20-byte pieces, a 53-byte reply goes out as 20, 20 and 13 bytes, with a pause before each
  // later piece.
  const size_t piece = answer.pieceBytes == 0 ? bytes.size() : answer.pieceBytes;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (at > 0 && StopsWithin(answer.piecePause)) return;
    const size_t size = std::min(piece, bytes.size() - at);
    if (::send(client, bytes.data() + at, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
      return;
    }
  }
}

void LoginPeer::Serve() {
  for (;;) {
    if (!WaitReadable(listener_, -1)) return;  // woken to stop
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Respond(client);
    ::close(client);
  }
}

std::vector<std::uint8_t> LoginPeer::ReadUntilClosed(int client, size_t limit,
                                                     int patienceMs) const {
  std::vector<std::uint8_t> bytes(limit);
  size_t got = 0;
  while (got < bytes.size() && WaitReadable(client, patienceMs)) {
    const ssize_t n = ::recv(client, bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void LoginPeer::Respond(int client) {
  const std::vector<std::uint8_t> request = ReadUntilClosed(client, 150, 5000);
  const size_t got = request.size();
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // A request under 6 bytes is still recorded but holds no name, so it gets no answer.
    if (got < 6) return;
    const char* name = reinterpret_cast<const char*>(&request[5]);
    // The name runs from byte 5 to its first zero, at most 129 bytes and never past what arrived.
    const auto it = script_.find(std::string(name, strnlen(name, std::min<size_t>(129, got - 5))));
    if (it != script_.end()) answer = it->second;
  }
  using Kind = Answer::Kind;
  if (answer.kind == Kind::kCloseAtOnce) return;
  if (answer.kind == Kind::kSilence) {
    WaitReadable(wake_[0], -1);  // hold the connection open until the peer stops
    return;
  }
  std::vector<std::uint8_t> reply = ReplyBytes(answer);
  if (answer.kind == Kind::kShortReplyThenClose) reply.resize(answer.shortBytes);
  SendPaced(client, reply, answer);
  if (answer.kind != Kind::kReply) return;

  // The client may first ask the PC-cafe service, which takes a while.
  const std::vector<std::uint8_t> report = ReadUntilClosed(client, 238, 20000);
  {
    std::lock_guard lock(mutex_);
    afterReply_.push_back(report);
  }
  recorded_.notify_all();
  // Only a whole report earns the acknowledgement.
  if (report.size() < 238) return;
  std::uint8_t acknowledgement[17] = {17, 0, 9, 3, 0};
  [[maybe_unused]] const ssize_t acked =
      ::send(client, acknowledgement, sizeof acknowledgement, MSG_NOSIGNAL);
}

}  // namespace testing_support
