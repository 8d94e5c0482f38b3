// Reading the connection settings into the application object: the patch servers, the check
// servers, the login server, and the remote settings document.

#include <string>

#include "app/patch_process.h"
#include "common/log/log.h"
#include "common/ui_host.h"
#include "config/main_settings.h"
#include "config/settings_catalogue.h"
#include "config/xini.h"
#include "launch/remote_settings.h"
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
  return value.empty() ? value : L"/" + value + L"/";
}

// Entry n (1, 2, ...) of a server list; nothing when ADDRESS_n is empty or absent.
std::optional<ServerEntry> NumberedEntry(const XIni& ini, std::wstring_view section, int n,
                                         const ServerEntry& first, bool withName) {
  ServerEntry entry;
  entry.address = ini.GetString(section, Numbered(kAddressKey, n), L"");
  if (entry.address.empty()) return std::nullopt;
  entry.port = static_cast<std::uint16_t>(ini.GetInt(section, Numbered(kPortKey, n), first.port));
  const std::wstring sub = ini.GetString(section, Numbered(kSubAddressKey, n), kAbsent);
  entry.subPath = sub == kAbsent ? first.subPath : WrapSubPath(sub);
  if (withName) entry.name = ini.GetString(section, Numbered(kNameKey, n), L"");
  return entry;
}

}  // namespace

void CPatchProcess::ConnectInit() {
  LogPrint("[%s]\n", "CPatchProcess::ConnectInit");
  XIni ini;
  if (OpenMainSettings(ini) == 0) {
    connection.minimumPatcherVersion = 0;
    return;
  }
  connection.hostPick = 0;
  connection.hostTokens.clear();
  connection.minimumPatcherVersion = SettingsVersion(ini);

  const int storedLocation = config ? config->server : CConfigXml::kNoLocation;
  ServerEntry first;
  first.address = ini.GetString(kServerSection, kAddressKey, L"");
  first.port = static_cast<std::uint16_t>(ini.GetInt(kServerSection, kPortKey, kDefaultPort));
  first.subPath = WrapSubPath(ini.GetString(kServerSection, kSubAddressKey, L""));
  connection.patchServers = {first};
  if (storedLocation == 0) selectedServerIndex = 0;
  for (int n = 1;; ++n) {
    auto entry = NumberedEntry(ini, kServerSection, n, first, false);
    if (!entry) break;
    connection.patchServers.push_back(std::move(*entry));
    if (storedLocation == n) selectedServerIndex = n;
  }

  const ServerEntry* selected = SelectServer(connection.patchServers, selectedServerIndex);
  connection.hostTokens = SplitHosts(selected->address);
  if (connection.hostTokens.empty()) {
    SetStatus(L"", 51);
    connection.minimumPatcherVersion = 0;
  } else {
    connection.hostPick =
        static_cast<std::uint8_t>(platform::TickCount() % connection.hostTokens.size());
  }

  connection.authAddress = ini.GetString(kServerSection, kAuthAddressKey, L"");
  connection.authPort =
      static_cast<std::uint16_t>(ini.GetInt(kServerSection, kAuthPortKey, kDefaultAuthPort));
  connection.gateAddress = ini.GetString(kServerSection, kGateAddressKey, L"");
  if (ini.GetString(kDebugSection, kSelfUpdateKey, L"1") == L"0") selfUpdateEnabled = false;
  const int blockSize = ini.GetInt(kServerSection, kBufferSizeKey, kDefaultBufferSize);
  connection.downloadBlockSize =
      blockSize == kDefaultBufferSize ? std::nullopt : std::optional<int>(blockSize);
}

void CPatchProcess::CheckConnectInit() {
  LogPrint("[%s]\n", "CPatchProcess::CheckConnectInit");
  XIni ini;
  const bool loaded = OpenMainSettings(ini) != 0;  // when not, every lookup gives its default
  connection.hostPick = 0;
  connection.hostTokens.clear();

  ServerEntry first;
  first.address = ini.GetString(kCheckSection, kAddressKey, L"");
  first.port = static_cast<std::uint16_t>(ini.GetInt(kCheckSection, kPortKey, kDefaultPort));
  std::wstring sub = ini.GetString(kCheckSection, kSubAddressKey, L"");
  first.name = ini.GetString(kCheckSection, kNameKey, L"");
  if (!loaded || first.address.empty()) {
    const std::string& host = connection.defaultPatchHost;
    first.address.assign(host.begin(), host.end());
    first.port = connection.defaultPatchPort;
    sub = L"kv";
  }
  first.subPath = WrapSubPath(sub);
  connection.checkServers = {first};
  for (int n = 1;; ++n) {
    auto entry = NumberedEntry(ini, kCheckSection, n, first, true);
    if (!entry) break;
    connection.checkServers.push_back(std::move(*entry));
  }
}

void CPatchProcess::LoadRemoteSettings() {
  ApplyRemoteSettings(FetchRemoteSettings(connection), connection);
}

void CPatchProcess::LoadConnectionSettings() {
  ConnectInit();
  CheckConnectInit();
  LoadRemoteSettings();
  if (const ServerEntry* check = SelectServer(connection.checkServers, selectedServerIndex)) {
    SetStatus(L"%s", 1);
    host().SetLocationButtonText(check->name);
    host().Invalidate(false);
  }
}
