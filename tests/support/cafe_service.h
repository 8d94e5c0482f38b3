#pragma once
// The local service of a PC-cafe client, for tests: HTTP on 127.0.0.1, on a port the test
// chooses or any free one, answering POST "/GetPCSessionKey.php" with a fixed answer. It speaks
// the envelope of the exchange with the built-in key through OpenSSL, independently of the
// program's own cipher, so that a fault on either side shows.
//
// Also: ports on which nobody answers, and a running program that passes for the PC-cafe client.

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace testing_support {

class CafeService {
 public:
  explicit CafeService(std::uint16_t port = 0);
  ~CafeService();
  CafeService(const CafeService&) = delete;
  CafeService& operator=(const CafeService&) = delete;

  std::uint16_t port() const { return port_; }

  // The answer body: `document` enveloped and URL-escaped as the service sends it.
  void AnswerDocument(std::string_view document);
  // The answer body as given.
  void AnswerRaw(std::string body);

  // Every request body as received, and the document each one carried.
  std::vector<std::string> Bodies() const;
  std::vector<std::string> Documents() const;

  // The envelope as the service writes and reads it.
  static std::string Seal(std::string_view document);
  static std::string Open(std::string_view sealed);

 private:
  httplib::Server server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::string answer_;               // guarded by mutex_
  std::vector<std::string> bodies_;  // guarded by mutex_
};

// A port of 127.0.0.1 that refuses every connection: bound, so nobody else takes it, but not
// listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A sleeping program whose command line names it `windowsPath` (e.g. "C:\Cafe\HubCafe.exe"), as
// a program run through wine shows its name.
ChildProcess StartProgramNamed(const std::string& windowsPath);

}  // namespace testing_support
