#pragma once
// The generic HTTP request of the PC-cafe exchange: GET, or POST of a form-encoded body, over
// HTTP/1.0. The answer is cut to 8191 bytes; the status code is not examined.

#include <optional>
#include <string>

// The answer's body, or nothing when no answer could be read.
std::optional<std::string> HttpRequest(const std::string& url,
                                       const std::optional<std::string>& formBody);
