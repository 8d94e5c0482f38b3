#pragma once
// The machine's network adapters as the PC-cafe service knows the machine: by the last adapter's
// first IPv4 address and hardware address.

#include <optional>
#include <string>

struct ifaddrs;

namespace platform {

struct AdapterIdentity {
  std::string ipText;   // dotted decimal; "0.0.0.0" for an adapter without an IPv4 address
  std::string macText;  // "%02X:%02X:%02X:%02X:%02X:%02X", zeros where the address is shorter
};

// Walks the adapters of `list` (as getifaddrs gives it: one link-layer entry per adapter, then
// its addresses) in order, loopback adapters left out, and keeps the last one's identity. Its
// IPv4 address is the first one listed under its name or an alias of it ("eth0:1"). Nothing when
// the list holds no such adapter.
std::optional<AdapterIdentity> LastAdapterIdentity(const ifaddrs* list);

// The same for this machine; nothing when the adapter list cannot be read.
std::optional<AdapterIdentity> ReadLastAdapterIdentity();

}  // namespace platform
