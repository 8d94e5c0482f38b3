#include "patch/server_binding.h"

#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_session.h"
#include "platform/format.h"
#include "platform/text_codec.h"

namespace {

// The first host, from `pick` on, that accepts a connection on the entry's port. When none does,
// that is the reason of the failure.
std::optional<std::wstring> ReachableHost(PatchSession& app, const ServerEntry& entry,
                                          std::uint8_t pick,
                                          const platform::NetworkTimeouts& timeouts) {
  for (const std::wstring& host : HostsInTryOrder(entry.address, pick)) {
    if (platform::CanConnect(platform::WideToUtf8(host), entry.port, timeouts.connect)) {
      return host;
    }
  }
  app.SetFailureCause(L"cannot connect to " + entry.address + L" port " +
                      std::to_wstring(entry.port));
  return std::nullopt;
}

}  // namespace

bool BindCheckServer(PatchSession& app, CFTPMgr& manager) {
  const ServerEntry* entry = SelectServer(app.connection.checkServers, app.selectedServerIndex);
  if (entry == nullptr) return false;
  const auto host = ReachableHost(app, *entry, 0, manager.timeouts);
  manager.timeouts.maxRate = app.downloadRateLimit;
  return host && manager.SetServer(entry->subPath, *host, entry->port);
}

bool ConnectPatchServer(PatchSession& app) {
  return BindCheckServer(app, *app.infoManager);
}

void ConnectServer(PatchSession& app) {
  app.SetStatusId(32);
  const long long position = app.connection.hostPick + 1;
  app.SetStatus(platform::FormatPattern(L"%%s(%d)", {position}), 1);
  const ServerEntry* entry = SelectServer(app.connection.patchServers, app.selectedServerIndex);
  if (entry == nullptr) ThrowFailure("ConnectServer", __LINE__, eThrowType::kNoConnection);
  const auto host = ReachableHost(app, *entry, app.connection.hostPick, app.dataManager->timeouts);
  if (!host || !app.dataManager->SetServer(entry->subPath, *host, entry->port)) {
    ThrowFailure("ConnectServer", __LINE__, eThrowType::kNoConnection);
  }
  app.dataManager->timeouts.maxRate = app.downloadRateLimit;
  if (app.connection.downloadBlockSize) {
    app.dataManager->SetBufferSize(*app.connection.downloadBlockSize);
  }
}
