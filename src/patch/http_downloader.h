#pragma once
// One HTTP GET against the patch or check server, pull-style: send the request, query the status
// and the length once the response headers are in, then read the body piece by piece into the
// caller's buffer. Built on curl's multi interface with one easy handle, so nothing is buffered
// beyond one network read and no extra thread runs.
//
// Every wait is bounded: connecting gives up after the connect time-out, a response that delivers
// no byte for the stall time-out fails, so does a body slower than the minimum rate for the
// whole slow period (curl's low-speed limit), and the cancel flag (if set) is looked at several
// times a second, also while a read waits. One object serves one request at a time, on one thread;
// after CloseRequest a second request may be opened on the same connection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "patch/server_address.h"
#include "platform/curl_support.h"

// Whether caches between the patcher and the server (a proxy, a CDN) may answer a request.
enum class CacheUse {
  // "Cache-Control: no-cache" and "Pragma: no-cache": every cache asks the server again. For the
  // check server's files, which change with every publication and must match each other.
  kRevalidate,
  // No cache headers: a version archive never changes once published and is checked by its
  // signed hash, so a cache that serves it saves the server and costs nothing.
  kAllowCached,
};

class CHTTPDownloader {
 public:
  explicit CHTTPDownloader(platform::NetworkTimeouts timeouts = {},
                           CacheUse cacheUse = CacheUse::kRevalidate);
  virtual ~CHTTPDownloader();
  CHTTPDownloader(const CHTTPDownloader&) = delete;
  CHTTPDownloader& operator=(const CHTTPDownloader&) = delete;

  // Prepares requests to "http://host:port", or "https://host:port" for a host named
  // "https://host" or port 443 (see ParseServerAddress); nothing goes over the network yet.
  // False when no host is named or curl cannot allocate its handles. Connecting again to the
  // same host and port keeps the handles, so that the next request reuses the open connection.
  bool Connect(std::wstring_view host, int port);
  // `path` is the object path relative to the host, with forward slashes. A HEAD request asks
  // for the status and the length alone: it leaves the connection free for the next request,
  // where a GET whose body is not read has to drop it.
  enum class Method { kGet, kHead };
  bool OpenRequest(std::wstring_view path, Method method = Method::kGet);
  // Sends the request (from byte `rangeStart` on when it is above 0, up to byte `rangeEnd` when
  // that is not negative) and returns once the response headers are in. False when the server
  // cannot be reached or answers nothing.
  bool SendRequest(std::int64_t rangeStart, std::int64_t rangeEnd = -1);

  // 0 when there is no response.
  std::uint32_t QueryStatusCode() const;
  // The Content-Length of the response; 0 when absent (or beyond 32 bits: use the 64-bit form).
  std::uint32_t QueryContentLength() const;
  std::optional<std::int64_t> ContentLength64() const;
  // The first byte position of a "Content-Range: bytes N-M/T" header, when the response has one.
  std::optional<std::int64_t> ContentRangeStart() const;
  // Its T: the whole file's length, when the server knows it.
  std::optional<std::int64_t> ContentRangeTotal() const;

  // Reads up to buffer.size() body bytes: the count read, 0 at the end of a complete body, or -1
  // on failure (a dropped connection, a body shorter than its Content-Length, a time-out, a
  // cancellation; see LastError and Cancelled).
  std::ptrdiff_t ReadBody(std::span<char> buffer);

  // Ends the current request, keeping the connection for a next OpenRequest.
  void CloseRequest();
  // Ends everything; also done by the destructor.
  void Close();

  // The flags are read, never written; either set cancels. They must outlive the requests.
  void SetCancelFlag(const std::atomic<bool>* cancel) { SetCancelFlags(cancel, nullptr); }
  void SetCancelFlags(const std::atomic<bool>* cancel, const std::atomic<bool>* alsoCancel) {
    cancel_ = cancel;
    alsoCancel_ = alsoCancel;
  }
  bool Cancelled() const { return cancelled_; }
  // Whether the last request got a connection to the server (TLS included) and was sent; false
  // when the name did not resolve, the connection was refused or timed out, or TLS failed.
  bool ConnectionMade() const { return connected_; }

  // The reason of the last failure, in curl's words where curl failed, and curl's code for it
  // (0 when the failure was one of our limits).
  const std::string& LastError() const { return lastError_; }
  int LastErrorCode() const { return static_cast<int>(transferResult_); }
  const std::string& BaseUrl() const { return baseUrl_; }
  const platform::NetworkTimeouts& timeouts() const { return timeouts_; }
  const std::string& ObjectName() const { return objectName_; }

 private:
  using Clock = std::chrono::steady_clock;

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnConnected(void* self, char* primaryIp, char* localIp, int primaryPort,
                         int localPort);

  void ResetResponse();
  // Runs the transfer until `done()` holds or the transfer ends; false on time-out or
  // cancellation (LastError says which).
  template <typename Predicate>
  bool Drive(Predicate done);
  void CollectFinishedTransfer();
  size_t TakePending(std::span<char> buffer);

  const platform::NetworkTimeouts timeouts_;
  const CacheUse cacheUse_;
  platform::CurlMulti multi_;
  platform::CurlEasy easy_;
  platform::CurlHeaders headers_;
  const std::atomic<bool>* cancel_ = nullptr;
  const std::atomic<bool>* alsoCancel_ = nullptr;

  ServerAddress address_;
  std::string baseUrl_;
  std::string objectName_;
  std::string rangeText_;
  Method method_ = Method::kGet;
  bool inMulti_ = false;

  // The response being received.
  bool connected_ = false;
  bool headersDone_ = false;
  bool transferDone_ = false;
  CURLcode transferResult_ = CURLE_OK;
  long currentStatus_ = 0;
  bool currentHasLocation_ = false;
  std::optional<std::int64_t> contentRangeStart_;
  std::optional<std::int64_t> contentRangeTotal_;
  Clock::time_point lastActivity_;

  // The caller's buffer during ReadBody, and bytes curl gave beyond it.
  char* target_ = nullptr;
  size_t targetCapacity_ = 0;
  size_t targetFilled_ = 0;
  std::string pending_;
  size_t pendingOffset_ = 0;

  bool cancelled_ = false;
  std::string lastError_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};
