#pragma once
// Shared pieces of the program's use of libcurl: one-time initialisation, owning handles and the
// time limits every transfer keeps. curl honours the usual proxy environment variables
// (http_proxy, https_proxy, no_proxy), which are this platform's system proxy configuration.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Safe to call from any thread, any number of times.
void EnsureCurlInitialised();

struct NetworkTimeouts {
  std::chrono::milliseconds connect{60'000};  // give up connecting after this long
  std::chrono::milliseconds stall{30'000};    // fail a response that delivers no byte this long
  // A body slower than `minimumRate` bytes a second for all of `slowPeriod` is stalled too: a
  // server dripping a byte now and then never trips the no-data limit.
  long minimumRate = 1024;
  std::chrono::seconds slowPeriod{60};
  // Bytes a second a download may take at most; 0 for no limit.
  std::int64_t maxRate = 0;
  // The CA certificates (PEM) HTTPS servers are checked against instead of the system's store;
  // empty for the system's. Tests trust a CA of their own here.
  std::string caFile;

  friend bool operator==(const NetworkTimeouts&, const NetworkTimeouts&) = default;
};

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Appends `header` to `list`; returns false (list unchanged) when curl cannot allocate.
bool AppendHeader(CurlHeaders& list, const char* header);

}  // namespace platform
