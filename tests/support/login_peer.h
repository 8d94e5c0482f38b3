#pragma once
// A login server for tests, on 127.0.0.1 with an ephemeral port. It records each request's exact
// bytes and answers by account name from a script. After a reply it records whatever else the
// client sends until it closes the connection, and answers a whole 238-byte PC-cafe report with
// the 17-byte acknowledgement. Connections are served one at a time.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LoginPeer {
 public:
  struct Answer {
    enum class Kind { kReply, kShortReplyThenClose, kSilence, kCloseAtOnce };
    Kind kind = Kind::kReply;
    std::int16_t code = 0;
    std::string gameAccount;
    std::int32_t loginNumber = 0;
    std::string authentication;
    size_t shortBytes = 20;  // for kShortReplyThenClose
    // Replaces the 53 reply bytes when not empty (for fields without terminators).
    std::vector<std::uint8_t> raw;
    // When not 0, the reply goes out in pieces of this many bytes, `piecePause` apart, as a slow
    // or hostile server trickles it; it stops when the client goes away.
    size_t pieceBytes = 0;
    std::chrono::milliseconds piecePause{0};
  };

  LoginPeer();
  ~LoginPeer();
  LoginPeer(const LoginPeer&) = delete;
  LoginPeer& operator=(const LoginPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Accounts without a script are answered with code 0 and empty texts.
  void Script(const std::string& account, Answer answer);
  std::vector<std::vector<std::uint8_t>> Requests() const;
  // Per connection, the bytes that came after the reply (empty when none did), once `connections`
  // connections have ended (the peer records one when the client closes it, which may be after
  // the client's call returned), or after 10 s with what there is.
  std::vector<std::vector<std::uint8_t>> AfterReply(size_t connections) const;

  static std::vector<std::uint8_t> ReplyBytes(const Answer& answer);

 private:
  void Serve();
  void Respond(int client);
  bool WaitReadable(int fd, int milliseconds) const;
  // Waits up to `pause`; true when the peer is asked to stop meanwhile.
  bool StopsWithin(std::chrono::milliseconds pause) const;
  // Sends `bytes` as `answer` paces them; stops early when the client is gone or the peer stops.
  void SendPaced(int client, const std::vector<std::uint8_t>& bytes, const Answer& answer) const;
  // Up to `limit` bytes, until the client closes or sends nothing for `patienceMs`.
  std::vector<std::uint8_t> ReadUntilClosed(int client, size_t limit, int patienceMs) const;

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;           // signalled when afterReply_ grows
  std::map<std::string, Answer> script_;               // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> requests_;    // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> afterReply_;  // guarded by mutex_
};

}  // namespace testing_support
