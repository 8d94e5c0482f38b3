/*
 * Fills ConnectionState's server lists from the parsed settings. Each reader builds entry 0 from
 * the section's plain keys, then appends numbered entries through NumberedEntry. A numbered entry
 * inherits the port and sub-path of entry 0 when its own keys are absent. ReadPatchServerSettings
 * also draws one host of the selected entry and reads the login server, the gate and the block
 * size. Each reader first resets the host draw.
 */
#include "launch/connection_settings.h"

#include <string>

#include "common/settings_catalogue.h"
#include "config/main_settings.h"
#include "config/xini.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace {

using namespace settings;

// A value no settings text can hold (text ends at a zero character): tells "absent" from "empty".
constexpr std::wstring_view kAbsent{L"\0absent", 7};

std::wstring Numbered(std::wstring_view key, int n) {
  return platform::FormatPattern(kNumberedKeyFormat, {key, static_cast<long long>(n)});
}

std::wstring WrapSubPath(const std::wstring& value) {
  // Sub-paths are stored with both slashes: "kv" becomes "/kv/", while an empty one stays empty.
  return value.empty() ? value : L"/" + value + L"/";
}

// Entry n (1, 2, ...) of a server list; nothing when ADDRESS_n is empty or absent.
std::optional<ServerEntry> NumberedEntry(const XIni& ini, std::wstring_view section, int n,
                                         const ServerEntry& first, bool withName) {
  ServerEntry entry;
  entry.address = ini.GetString(section, Numbered(kAddressKey, n), L"");
  // The callers' loops end at the first number with no address, so a gap ends the list: with only
  // entries 1 and 3 present, only entry 1 is read.
  if (entry.address.empty()) return std::nullopt;
  entry.port = static_cast<std::uint16_t>(ini.GetInt(section, Numbered(kPortKey, n), first.port));
  const std::wstring sub = ini.GetString(section, Numbered(kSubAddressKey, n), kAbsent);
  // An absent sub-path inherits entry 0's, while one that is present but empty gives "", so an
  // explicit empty value clears it.
  entry.subPath = sub == kAbsent ? first.subPath : WrapSubPath(sub);
  if (withName) entry.name = ini.GetString(section, Numbered(kNameKey, n), L"");
  return entry;
}

}  // namespace

PatchServerReading ReadPatchServerSettings(const XIni& ini, int storedLocation, int selection,
                                           ConnectionState& connection) {
  PatchServerReading reading;
  connection.hostPick = 0;
  connection.hostTokens.clear();
  connection.minimumPatcherVersion = SettingsVersion(ini);

  ServerEntry first;
  first.address = ini.GetString(kServerSection, kAddressKey, L"");
  first.port = static_cast<std::uint16_t>(ini.GetInt(kServerSection, kPortKey, kDefaultPort));
  first.subPath = WrapSubPath(ini.GetString(kServerSection, kSubAddressKey, L""));
  connection.patchServers = {first};
  // Entry 0 always exists, so a stored location of 0 always matches; other numbers match only when
  // the loop below reaches them.
  if (storedLocation == 0) reading.storedLocation = 0;
  for (int n = 1;; ++n) {
    auto entry = NumberedEntry(ini, kServerSection, n, first, false);
    if (!entry) break;
    connection.patchServers.push_back(std::move(*entry));
    if (storedLocation == n) reading.storedLocation = n;
  }

  // A stored location that the list holds wins over the current selection.
  const ServerEntry* selected =
      SelectServer(connection.patchServers, reading.storedLocation.value_or(selection));
  connection.hostTokens = SplitHosts(selected->address);
  if (connection.hostTokens.empty()) {
    reading.noPatchHost = true;
    // Without a host, the settings version is not enforced.
    connection.minimumPatcherVersion = 0;
  } else {
    // The tick count spreads clients over the entry's hosts, and the pick is stored in one byte.
    connection.hostPick =
        static_cast<std::uint8_t>(platform::TickCount() % connection.hostTokens.size());
  }

  connection.authAddress = ini.GetString(kServerSection, kAuthAddressKey, L"");
  connection.authPort =
      static_cast<std::uint16_t>(ini.GetInt(kServerSection, kAuthPortKey, kDefaultAuthPort));
  connection.gateAddress = ini.GetString(kServerSection, kGateAddressKey, L"");
  // Only an explicit "0" turns self-update off; an absent key reads as "1".
  reading.selfUpdateOff = ini.GetString(kDebugSection, kSelfUpdateKey, L"1") == L"0";
  const int blockSize = ini.GetInt(kServerSection, kBufferSizeKey, kDefaultBufferSize);
  // A block size equal to the default is stored as no override.
  connection.downloadBlockSize =
      blockSize == kDefaultBufferSize ? std::nullopt : std::optional<int>(blockSize);
  return reading;
}

void ReadCheckServerSettings(const XIni& read, bool loaded, ConnectionState& connection) {
  connection.hostPick = 0;
  connection.hostTokens.clear();

  ServerEntry first;
  first.address = read.GetString(kCheckSection, kAddressKey, L"");
  first.port = static_cast<std::uint16_t>(read.GetInt(kCheckSection, kPortKey, kDefaultPort));
  std::wstring sub = read.GetString(kCheckSection, kSubAddressKey, L"");
  first.name = read.GetString(kCheckSection, kNameKey, L"");
  // When the settings were not loaded or name no address, entry 0 falls back to the default patch
  // host and port with sub-path "/kv/", keeping any name that was read. The host text is widened
  // byte by byte.
  if (!loaded || first.address.empty()) {
    const std::string& host = connection.defaultPatchHost;
    first.address.assign(host.begin(), host.end());
    first.port = connection.defaultPatchPort;
    sub = L"kv";
  }
  first.subPath = WrapSubPath(sub);
  connection.checkServers = {first};
  for (int n = 1;; ++n) {
    // Numbered check servers inherit entry 0's port and sub-path, including the fallback ones, and
    // carry their own names.
    auto entry = NumberedEntry(read, kCheckSection, n, first, true);
    if (!entry) break;
    connection.checkServers.push_back(std::move(*entry));
  }
}
