/*
 * Picks a server entry by index and turns a server's semicolon-separated address into the hosts to
 * try, starting at a drawn index.
 */
#include "config/connection_state.h"

const ServerEntry* SelectServer(const std::vector<ServerEntry>& servers, int index) {
  if (index >= 0 && index < static_cast<int>(servers.size())) return &servers[index];
  return servers.empty() ? nullptr : &servers.front();
}

std::vector<std::wstring> SplitHosts(const std::wstring& address) {
  std::vector<std::wstring> hosts;
  size_t start = 0;
  // The bound includes size() so that a last piece after the final ";" is read; start then passes
  // size() and the loop ends.
  while (start <= address.size()) {
    size_t end = address.find(L';', start);
    if (end == std::wstring::npos) end = address.size();
    if (end > start) hosts.push_back(address.substr(start, end - start));
    start = end + 1;
  }
  return hosts;
}

std::vector<std::wstring> HostsInTryOrder(const std::wstring& address, std::uint8_t pick) {
  std::vector<std::wstring> hosts = SplitHosts(address);
  if (hosts.empty()) return hosts;
  // The pick wraps by the host count: pick 5 over "a;b;c" starts at c, giving c, a, b.
  const size_t first = pick % hosts.size();
  std::vector<std::wstring> ordered(hosts.begin() + static_cast<std::ptrdiff_t>(first),
                                    hosts.end());
  ordered.insert(ordered.end(), hosts.begin(), hosts.begin() + static_cast<std::ptrdiff_t>(first));
  return ordered;
}
