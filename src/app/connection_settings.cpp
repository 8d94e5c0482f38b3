// The application object's connection settings: read from the main settings file and the remote
// settings document (the reading itself is launch/'s).

#include "launch/connection_settings.h"

#include "app/patch_process.h"
#include "common/log/log.h"
#include "common/ui_host.h"
#include "config/main_settings.h"
#include "config/xini.h"
#include "launch/remote_settings.h"

void CPatchProcess::ConnectInit() {
  LogPrint("[%s]\n", "CPatchProcess::ConnectInit");
  XIni ini;
  if (OpenMainSettings(ini) == 0) {
    connection.minimumPatcherVersion = 0;
    return;
  }
  const int storedLocation = config ? config->server : CConfigXml::kNoLocation;
  const PatchServerReading reading =
      ReadPatchServerSettings(ini, storedLocation, selectedServerIndex, connection);
  if (reading.storedLocation) selectedServerIndex = *reading.storedLocation;
  if (reading.noPatchHost) SetStatus(L"", 51);
  if (reading.selfUpdateOff) selfUpdateEnabled = false;
}

void CPatchProcess::CheckConnectInit() {
  LogPrint("[%s]\n", "CPatchProcess::CheckConnectInit");
  XIni ini;
  const bool loaded = OpenMainSettings(ini) != 0;
  ReadCheckServerSettings(ini, loaded, connection);
}

void CPatchProcess::LoadRemoteSettings() {
  // The document comes over plain HTTP and could move the login server: a patcher that trusts
  // only what the operator signed does not use what nobody signed.
  if (releaseKeys) {
    LogPrint(
        "[%s] the remote settings document is not used: it is not part of the signed "
        "release\n",
        "CPatchProcess::LoadRemoteSettings");
    return;
  }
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
