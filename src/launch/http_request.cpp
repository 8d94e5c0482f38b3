#include "launch/http_request.h"

#include "platform/http_fetch.h"
#include "platform/text_codec.h"

std::optional<std::string> HttpRequest(const std::string& url,
                                       const std::optional<std::string>& formBody) {
  platform::HttpFetchRequest request;
  request.url = url;
  const bool secure =
      platform::EqualsIgnoreAsciiCase(std::string_view(url).substr(0, 8), "https://");
  request.agent = secure ? "HTTPS" : "HTTP";
  request.formBody = formBody;
  request.maxBytes = 8191;  // the answer buffer holds 8192 bytes with its terminator
  request.http10 = true;
  return platform::HttpFetch(request);
}
