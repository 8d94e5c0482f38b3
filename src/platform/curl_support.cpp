#include "platform/curl_support.h"

#include <mutex>

namespace platform {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CanConnect(const std::string& host, unsigned port, std::chrono::milliseconds timeout) {
  EnsureCurlInitialised();
  CurlEasy easy(curl_easy_init());
  if (!easy || host.empty()) return false;
  // Only the connection: no request is sent.
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  return curl_easy_perform(easy.get()) == CURLE_OK;
}

bool AppendHeader(CurlHeaders& list, const char* header) {
  curl_slist* extended = curl_slist_append(list.get(), header);
  if (extended == nullptr) return false;
  list.release();
  list.reset(extended);
  return true;
}

}  // namespace platform
