#include "patch/version_checks.h"

#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/patch_session.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace AssetPatchCoreUtil {
namespace {

// Without a server the version cannot be compared: that is a connection failure, never a
// verdict on the installed version.
void BindOrThrow(PatchSession& app, const char* operation) {
  if (!ConnectPatchServer(app)) ThrowFailure(operation, __LINE__, eThrowType::kNoConnection);
}

// A server identity that is no version (a captive portal's login page, an error page answered
// with 200) says nothing about the game: the server was not really reached.
void ThrowUnlessVersion(PatchSession& app, PatchVersion version, const char* file,
                        const char* operation) {
  if (version.value != 0) return;
  app.SetFailureCause(L"the check server's \"" + platform::Utf8ToWide(file) +
                      L"\" holds no version");
  ThrowFailure(operation, __LINE__, eThrowType::kNoConnection);
}

// The check server's id file `remote` as the local file `local`: with a verified release, the copy
// its check fetched in this run; else fetched now. False when it cannot be had.
bool FetchIdFile(PatchSession& app, std::wstring_view remote, std::wstring_view local) {
  const auto checked = app.checkedIds.find(std::wstring(remote));
  if (app.release() && checked != app.checkedIds.end()) {
    auto staged = platform::StagedFile::Write(platform::ResolvePath(local), checked->second, false);
    return staged && staged->Commit();
  }
  return app.infoManager->GetFile(remote, local, false, nullptr,
                                  app.infoManager->Document(identity::kMaxFileBytes)) != 0;
}

}  // namespace

bool OriginalPatchMinIDCheck(PatchSession& app) {
  constexpr const char* kName = "AssetPatchCoreUtil::OriginalPatchMinIDCheck";
  BindOrThrow(app, kName);
  if (!FetchIdFile(app, identity::kServerOldest, identity::kOldestPatchable)) {
    app.SetStatus(L"%s \"patch_mn.id\"", 13);
    ThrowFailure(kName, __LINE__, eThrowType::kFailed);
  }
  const PatchVersion installed = ReadIdVersion(app, identity::kInstalled);
  const PatchVersion oldest = ReadIdVersion(app, identity::kOldestPatchable);
  app.SetVersionText(VersionLabel(installed));
  // "0.0.0" says that the server can patch every version: the comparison below lets all pass.
  if (!HoldsZeroVersion(identity::kOldestPatchable)) {
    ThrowUnlessVersion(app, oldest, "start.id", kName);
  }
  if (const auto release = app.release()) {
    RequireReleaseVersion(app, oldest, release->oldest, "start.id");
  }
  if (installed >= PatchVersion{oldest.value - 1}) {
    app.targetVersion = installed;
    app.infoManager->Reset();
    return true;
  }
  app.targetVersion = oldest;
  return false;
}

bool OriginalPatchIDCheck(PatchSession& app) {
  constexpr const char* kName = "AssetPatchCoreUtil::OriginalPatchIDCheck";
  BindOrThrow(app, kName);
  // One request: a missing file is an answer other than 200, or an empty one.
  if (!FetchIdFile(app, identity::kInstalled, identity::kServerVersion)) {
    app.SetStatus(L"%s \"patch.id\"", 13);
    ThrowFailure(kName, __LINE__, eThrowType::kFailed);
  }
  const PatchVersion installed = ReadIdVersion(app, identity::kInstalled);
  const PatchVersion server = ReadIdVersion(app, identity::kServerVersion);
  app.SetVersionText(VersionLabel(installed));
  // The chain starts from what is on disk now: an earlier run of this process may have applied
  // part of a chain before it failed.
  app.installedVersion = installed.value;
  ThrowUnlessVersion(app, server, "patch.id", kName);
  if (const auto release = app.release()) {
    RequireReleaseVersion(app, server, release->version, "patch.id");
  }
  if (installed < server) {
    app.targetVersion = server;
    app.infoManager->Reset();
    return true;
  }
  app.targetVersion = installed;
  return false;
}

}  // namespace AssetPatchCoreUtil
