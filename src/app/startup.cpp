/*
 * Runs the start-up the front ends share. It opens the process-wide resource archive;
 * InitialiseApplication then reads names, release keys and settings, takes the single-instance
 * lock, removes staged leftovers and applies the switches. After that it checks the main settings,
 * writes the patcher identity, and loads the installed version and user info. Every early return
 * from InitialiseApplication first asks the host to end the process; only kReady lets the caller
 * go on.
 */
#include "app/startup.h"

#include "app/messages/select_language.h"
#include "app/patch_process.h"
#include "app/product_names.h"
#include "common/log/log.h"
#include "common/ui_host.h"
#include "config/main_settings.h"
#include "config/user_info.h"
#include "patch/identity_files.h"
#include "patch/patcher_identity.h"
#include "patch/release/release_check.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "ui/file_system.h"

CFileSystem* OpenResourceArchive(UiHost& host, const std::filesystem::path& gameFolder) {
  CFileSystem& resources = CFileSystem::GetInstance();
  if (resources.Init(gameFolder)) return &resources;
  host.ShowMessageBox(L"Failed resource read", L"Error", mb::kOk | mb::kIconError, false);
  // The singleton is released on this path, so the caller has no archive to release.
  CFileSystem::Release();
  return nullptr;
}

StartupResult InitialiseApplication(CPatchProcess& app, const ResourceFiles& resources,
                                    const std::wstring& commandLine) {
  app.gameName = ReadProductNames(resources).game;
  app.releaseKeys = ReadReleaseKeys(resources);
  app.selfUpdateEnabled = SelfUpdateAllowedByFile();
  app.config = std::make_unique<CConfigXml>();
  // The language comes from the settings object's nation. The message table is therefore loaded
  // before any message box below, such as those of CheckSingleInstance.
  SelectLanguage(app, resources, app.config->nation);
  app.LoadConnectionSettings();
  if (!app.CheckSingleInstance()) return StartupResult::kAlreadyRunning;
  // Alone in the game folder now: what a killed run staged and never renamed into place goes.
  platform::RemoveStagedLeftovers(".", {"patch.id", "patcher.id", "Config.ini", "UserInfo.ini",
                                        platform::WideToUtf8(release::kStateFile)});
  if (!app.ParseCommandLine(commandLine)) return StartupResult::kEndProcess;
  app.SetStatusId(32);
  app.SetStatusId(1);
  // The check server has a built-in default, so the list alone never comes out empty: a missing
  // or unreadable settings file must be caught by itself.
  if (!CheckMainSettings().usable ||
      SelectServer(app.connection.checkServers, app.selectedServerIndex) == nullptr) {
    app.host().ShowMessageBox(L"Server IP Infomation not exist in PatchConfig.ini", L".ini Error",
                              mb::kIconError, false);
    // Exit status 1 matches the help's ".ini Error" entry. The box carries only the error-icon
    // flag.
    app.host().EndProcess(1);
    return StartupResult::kSettingsUnreadable;
  }
  // patcher.id is written at every start, after the settings check and before the installed
  // version is read.
  MakePatcherIdentity(app, L"patcher.id");
  const PatchVersion installed = ReadIdVersion(app, identity::kInstalled);
  app.installedVersion = installed.value;
  app.SetVersionText(VersionLabel(installed));
  const UserInfo user = ReadUserInfo();
  app.rememberId = user.rememberMe;
  app.downloadRateLimit = user.rateLimit;
  // A bad rate limit is only logged; start-up still returns kReady with whatever user.rateLimit
  // holds.
  if (!user.rateLimitError.empty()) {
    LogPrint("[%s] %s\n", "InitialiseApplication", user.rateLimitError.c_str());
  }
  return StartupResult::kReady;
}
