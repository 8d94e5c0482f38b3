/*
 * Derives the machine's identity from the getifaddrs list, where AF_PACKET entries stand for
 * adapters and AF_INET entries carry their addresses. LastAdapterIdentity overwrites its result at
 * each non-loopback adapter, so the last one wins, and FirstIpv4 rescans the whole list for that
 * adapter's address. ReadLastAdapterIdentity holds the list in a unique_ptr so it is freed on
 * every return.
 */
#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform {
namespace {

bool IsAdapter(const ifaddrs& entry) {
  return entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_PACKET &&
         (entry.ifa_flags & IFF_LOOPBACK) == 0;
}

// "eth0:1" names "eth0", but "eth01" does not.
bool NamesAdapter(std::string_view name, std::string_view adapter) {
  return name == adapter ||
         (name.starts_with(adapter) && name.size() > adapter.size() && name[adapter.size()] == ':');
}

std::string MacText(const sockaddr_ll& link) {
  unsigned char bytes[6] = {};
  // A shorter hardware address leaves trailing zero bytes, and a longer one is cut to six.
  for (size_t i = 0; i < 6 && i < link.sll_halen; ++i) bytes[i] = link.sll_addr[i];
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

std::string FirstIpv4(const ifaddrs* list, std::string_view adapter) {
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        entry->ifa_name == nullptr || !NamesAdapter(entry->ifa_name, adapter)) {
      continue;
    }
    sockaddr_in address;
    // Copying into a local struct avoids reading through a cast pointer.
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr) return text;
  }
  // This is returned, for example, for an adapter with only IPv6 addresses.
  return "0.0.0.0";
}

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

std::optional<AdapterIdentity> LastAdapterIdentity(const ifaddrs* list) {
  std::optional<AdapterIdentity> identity;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (!IsAdapter(*entry) || entry->ifa_name == nullptr) continue;
    sockaddr_ll link;
    std::memcpy(&link, entry->ifa_addr, sizeof link);
    identity = AdapterIdentity{FirstIpv4(list, entry->ifa_name), MacText(link)};
  }
  return identity;
}

std::optional<AdapterIdentity> ReadLastAdapterIdentity() {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return std::nullopt;
  const std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);
  return LastAdapterIdentity(list.get());
}

}  // namespace platform
