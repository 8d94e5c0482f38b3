#pragma once
// Where the patcher connects: the patch and check servers, the login server and the game's gate,
// as the main settings describe them. Rebuilt by the settings readers; read by the patch thread,
// the login and the game start, never by two threads at once (the patch thread starts only after
// a reader has finished, and the readers do not run while it is busy).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/product_constants.h"

struct ServerEntry {
  std::wstring address;  // as written; several hosts may be separated by ";"
  std::wstring subPath;  // empty, or "/" + value + "/"
  std::uint16_t port = 80;
  std::wstring name;  // the location's display name (check servers)
};

struct ConnectionState {
  std::vector<ServerEntry> patchServers;
  std::vector<ServerEntry> checkServers;
  std::vector<std::wstring> hostTokens;  // the selected patch server's hosts
  std::uint8_t hostPick = 0;             // the drawn host, shown 1-based in the status line
  std::uint64_t minimumPatcherVersion = 0;
  std::wstring authAddress;
  std::uint16_t authPort = 0;
  std::wstring gateAddress;
  std::optional<int> downloadBlockSize;  // BUFFER_SIZE when it is not the default

  // The publisher's patch host: check server of last resort and host of the remote settings.
  std::string defaultPatchHost{product::kDefaultPatchHost};
  std::uint16_t defaultPatchPort = 80;
};

// The entry at `index` when it exists, else the first entry, else none.
const ServerEntry* SelectServer(const std::vector<ServerEntry>& servers, int index);

// The hosts of a server address "a;b;;c", empty pieces dropped.
std::vector<std::wstring> SplitHosts(const std::wstring& address);

// The hosts to try in order: the drawn one first, then the ones after it, wrapping around.
std::vector<std::wstring> HostsInTryOrder(const std::wstring& address, std::uint8_t pick);
