#pragma once
// An HTTP server for tests, on 127.0.0.1 with an ephemeral port, serving the files of a folder
// with byte ranges. Per path it can be told to misbehave (see Fault); it records every request.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TestHttpServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string range;  // the Range header, empty when absent
    std::string userAgent;
    std::string body;
    httplib::Headers headers;
    int remotePort = 0;  // the client's port: requests on one connection share it
  };

  struct Fault {
    size_t skip = 0;  // serve this many requests of the path as usual before the fault applies
    int status = 0;   // when set: answer this status with `body` instead of the file
    std::string body;
    std::optional<size_t> closeAfter;      // send this many body bytes, then drop the connection
    std::chrono::milliseconds stall{0};    // after the headers, send nothing for this long
    size_t stallAfter = 0;                 // ... or after this many body bytes
    std::optional<size_t> declaredLength;  // announce this Content-Length, send the real body
    bool ignoreRange = false;              // answer 200 with the whole file despite a Range
    std::optional<size_t> rangeFrom;       // answer a Range with 206 from this offset instead
    int rangeStatus = 0;                   // answer a Range with this status and `body`
    bool chunked = false;                  // no Content-Length: chunked transfer encoding
    std::chrono::milliseconds drip{0};     // send the body one byte at a time, this far apart
    int headStatus = 0;                    // answer a HEAD with this status and no length
    bool headWithoutLength = false;        // answer a HEAD with no Content-Length
  };

  explicit TestHttpServer(std::filesystem::path root);
  // On `port` of 127.0.0.1, for a client that was pointed there before the server ran; port()
  // is -1 when the port cannot be taken.
  TestHttpServer(std::filesystem::path root, int port);
  // On `port` of another loopback address (127.0.0.2, ...): a second host of one server address.
  TestHttpServer(std::filesystem::path root, int port, std::string host);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }
  const std::filesystem::path& root() const { return root_; }

  // `path` as requested, e.g. "/kv/patch.id".
  void SetFault(const std::string& path, Fault fault);
  void ClearFaults();
  void ClearRequests();
  std::vector<Request> Requests() const;

  // Ends serving and waits for every connection to close; the counts below are final then.
  void Stop();
  // Connections accepted, and those of them on which no request came (a client that connected
  // only to see whether it can, or that gave up before it asked).
  size_t Connections() const { return connections_; }
  size_t ConnectionsWithoutRequest() const { return connectionsWithoutRequest_; }

 private:
  void Listen();
  void Handle(const httplib::Request& request, httplib::Response& response);
  void ServeFile(const std::string& bytes, const char* contentType, const Fault& fault,
                 const httplib::Request& request, httplib::Response& response);
  bool SleepUnlessStopping(std::chrono::milliseconds duration) const;

  std::filesystem::path root_;
  std::string host_ = "127.0.0.1";
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;                // guarded by mutex_
  std::map<std::string, size_t> faultedPathRequests_;  // since the fault was set; by mutex_
  std::vector<Request> requests_;                      // guarded by mutex_
  std::atomic<size_t> connections_{0};                 // written by the server's threads
  std::atomic<size_t> connectionsWithoutRequest_{0};   // written by the server's threads
};

}  // namespace testing_support
