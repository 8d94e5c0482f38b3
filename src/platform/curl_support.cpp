/*
 * Holds libcurl's one-time global setup and the growth of an owned header list.
 */
#include "platform/curl_support.h"

#include <mutex>

namespace platform {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool AppendHeader(CurlHeaders& list, const char* header) {
  curl_slist* extended = curl_slist_append(list.get(), header);
  if (extended == nullptr) return false;
  // For a non-empty list, curl hands back the same head, so releasing first keeps reset from
  // freeing the nodes now reachable from `extended`.
  list.release();
  list.reset(extended);
  return true;
}

}  // namespace platform
