/*
 * Performs one blocking HTTP or HTTPS exchange with libcurl and returns the body, cut to the
 * request's byte limit. HttpFetch configures an easy handle from HttpFetchRequest, and Collect
 * appends each received chunk to a Sink shared through CURLOPT_WRITEDATA. The result of
 * curl_easy_perform, together with the Sink's full flag, decides whether a cut-off body still
 * counts as an answer.
 */
#include "platform/http_fetch.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

// The body never grows beyond `limit`; `full` records that bytes were dropped.
struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool full = false;
};

// Because the body never exceeds the limit, `room` cannot wrap. With limit 8191, a body of 8000
// and a chunk of 500, 191 bytes are kept and full is set. Returning 0 makes libcurl end the
// transfer with CURLE_WRITE_ERROR.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t total = size * count;
  const size_t room = sink->limit - sink->body.size();
  sink->body.append(data, std::min(total, room));
  if (total > room) {
    sink->full = true;
    return 0;  // stops the transfer; what was read is kept
  }
  return total;
}

}  // namespace

std::optional<std::string> HttpFetch(const HttpFetchRequest& request) {
  EnsureCurlInitialised();
  CurlEasy easy(curl_easy_init());
  CurlHeaders headers;
  if (!easy) return std::nullopt;
  CURL* e = easy.get();
  Sink sink;
  sink.limit = request.maxBytes;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_USERAGENT, request.agent.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Only http and https URLs are followed.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.timeouts.connect.count()));
  // Fewer than one byte a second for the stall time counts as a dead server.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The stall time is given in milliseconds, but libcurl takes seconds; the floor of 1 turns a 500
  // ms stall into 1 s rather than 0.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                   std::max(1L, static_cast<long>(request.timeouts.stall.count() / 1000)));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  if (request.http10) curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  if (!request.cache && (!AppendHeader(headers, "Cache-Control: no-cache") ||
                         !AppendHeader(headers, "Pragma: no-cache"))) {
    return std::nullopt;
  }
  if (request.formBody) {
    const std::string length = "Content-length: " + std::to_string(request.formBody->size());
    if (!AppendHeader(headers, "Content-type: application/x-www-form-urlencoded") ||
        !AppendHeader(headers, length.c_str())) {
      return std::nullopt;
    }
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.formBody->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.formBody->size()));
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  const CURLcode result = curl_easy_perform(e);
  // A write error caused by the byte cap counts as success, returning the truncated body.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && sink.full)) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // The status stays 0 when no response code was received, so onlyOk rejects that case too.
  if (request.onlyOk && status != 200) return std::nullopt;
  return std::move(sink.body);
}

}  // namespace platform
