#include "patch/server_binding.h"

#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_session.h"
#include "platform/format.h"

// No binding connects: a connection opened only to see whether one can be opened carries no
// request, and proxies and servers log it as a broken transaction. The first request finds out
// (see CFTPMgr::SetServer), and fails as an unreachable server always has.

bool BindCheckServer(PatchSession& app, CFTPMgr& manager) {
  const ServerEntry* entry = SelectServer(app.connection.checkServers, app.selectedServerIndex);
  if (entry == nullptr) return false;
  manager.timeouts.maxRate = app.downloadRateLimit;
  return manager.SetServer(entry->subPath, entry->address, entry->port, app.checkHostPick);
}

bool ConnectPatchServer(PatchSession& app) {
  return BindCheckServer(app, *app.infoManager);
}

void ConnectServer(PatchSession& app) {
  app.SetStatusId(32);
  const long long position = app.connection.hostPick + 1;
  app.SetStatus(platform::FormatPattern(L"%%s(%d)", {position}), 1);
  const ServerEntry* entry = SelectServer(app.connection.patchServers, app.selectedServerIndex);
  if (entry == nullptr ||
      !app.dataManager->SetServer(entry->subPath, entry->address, entry->port,
                                  app.connection.hostPick)) {
    ThrowFailure("ConnectServer", __LINE__, eThrowType::kNoConnection);
  }
  app.dataManager->timeouts.maxRate = app.downloadRateLimit;
  if (app.connection.downloadBlockSize) {
    app.dataManager->SetBufferSize(*app.connection.downloadBlockSize);
  }
}
