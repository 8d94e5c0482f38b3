#pragma once
// One complete HTTP exchange whose answer is small: the remote settings document and the
// requests to the local PC-cafe service. Unless `onlyOk` is set, the status code is not examined;
// any answer that could be read counts.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/curl_support.h"

namespace platform {

struct HttpFetchRequest {
  std::string url;
  std::string agent;
  std::optional<std::string> formBody;  // POST as application/x-www-form-urlencoded when set
  std::size_t maxBytes = 8191;          // the answer is cut to this many bytes
  bool http10 = false;
  bool cache = true;  // false asks caches along the way for a fresh copy
  // Only a 200 answer counts: an error page (a proxy's 502, a 404) is no document.
  bool onlyOk = false;
  NetworkTimeouts timeouts;
  // The whole exchange, connecting included, ends after this long: a server that drips its
  // answer a few bytes at a time keeps clear of the stall limit, and must not hold the caller.
  std::chrono::milliseconds deadline{120'000};
};

// The answer's body (possibly empty), or nothing when no answer could be read in time.
std::optional<std::string> HttpFetch(const HttpFetchRequest& request);

}  // namespace platform
