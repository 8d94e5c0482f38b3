#include "patch/self_update.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/product_constants.h"
#include "common/settings_catalogue.h"
#include "config/main_settings.h"
#include "config/xini.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/patch_session.h"
#include "patch/patcher_identity.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr std::wstring_view kDigestFile = L".\\patcher.id";
constexpr std::wstring_view kNewExecutable = L"patcher2.exe";
// The download's name until it has passed its checks: the helper installs only "patcher2.exe".
constexpr std::wstring_view kUncheckedExecutable = L"patcher2.exe.part";
constexpr size_t kDigestLength = 32;

std::wstring FileNamePattern(std::wstring_view name) {
  return platform::FormatPattern(L"%%s %s", {platform::EscapePercent(name)});
}

// Puts the downloaded settings file in place: first over the file of its own form, then the
// other form goes, so that a crash in between leaves usable settings.
bool InstallSettings(const std::wstring& downloaded, const std::wstring& serverName) {
  const bool enciphered = serverName.find(L".bin") != std::wstring::npos;
  const std::wstring_view replaced =
      enciphered ? settings::kMainFileEnciphered : settings::kMainFile;
  const std::wstring_view other = enciphered ? settings::kMainFile : settings::kMainFileEnciphered;
  std::error_code ec;
  fs::rename(platform::ResolvePath(downloaded), platform::ResolvePath(replaced), ec);
  if (ec) return false;
  platform::RemoveFile(platform::ResolvePath(other));
  return true;
}

// Why this program keeps its executable whatever the check server publishes; nothing when it
// may replace it. Only the kind of program that is published replaces itself, and only where it
// lies in the game folder and may write there: an installed package (root-owned, outside the
// game folder) is updated by its package manager, never downloaded again at every run.
std::optional<std::string> ReasonToKeepExecutable(const PatchSession& app) {
  if (!app.isPublishedPatcher) return "this program is not the one published as the patcher";
  const fs::path folder = app.executable.parent_path();
  std::error_code ec;
  const fs::path gameFolder = fs::current_path(ec);
  if (ec || !fs::equivalent(folder, gameFolder, ec)) {
    return folder.string() + " is not the game folder";
  }
  if (::access(folder.c_str(), W_OK) != 0) return folder.string() + " is read-only";
  return std::nullopt;
}

[[noreturn]] void FailPatcherDownload(PatchSession& app, int line) {
  platform::RemoveFile(platform::ResolvePath(kUncheckedExecutable));
  app.SetStatus(L"\"Patcher\" %s", 13);
  ThrowFailure("PatcherPatch", line, eThrowType::kFailed);
}

// Checks the unchecked download against the digest of "patcher.id" and, with a signed release,
// against its signed size and SHA-256. Returns the digests of the bytes it checked; a failure
// removes the download.
PatcherFileDigests CheckDownloadedPatcher(PatchSession& app, const std::string& expectedDigest) {
  const auto digests = ReadPatcherDigests(platform::ResolvePath(kUncheckedExecutable));
  if (!digests) FailPatcherDownload(app, __LINE__);
  const auto release = app.release();
  if (release && release->patcher &&
      (digests->size != release->patcher->size || digests->sha256 != release->patcher->sha256)) {
    platform::RemoveFile(platform::ResolvePath(kUncheckedExecutable));
    RefuseRelease(
        app, L"the downloaded \"" + std::wstring(kNewExecutable) + L"\" is not the signed patcher");
  }
  if (expectedDigest.size() < kDigestLength ||
      expectedDigest.compare(0, kDigestLength, digests->md5) != 0) {
    FailPatcherDownload(app, __LINE__);
  }
  return *digests;
}

// The helper lies beside the executable and works in the game folder, where the download is.
// It is told which executable to replace, the SHA-256 of the one file it may put there, and
// which process to wait for.
void StartReplacementHelper(const fs::path& executable, const std::string& sha256) {
  const fs::path helper = executable.parent_path() / product::kReplacementHelper;
  std::error_code ec;
  const fs::path gameFolder = fs::current_path(ec);
  if (ec || !platform::SpawnDetached(
                helper, {executable.string(), sha256, std::to_string(platform::CurrentProcessId())},
                gameFolder)) {
    LogPrint("[%s] cannot start %s\n", "PatcherPatch",
             std::string(product::kReplacementHelper).c_str());
  }
}

}  // namespace

bool PatcherConfigCheck(PatchSession& app) {
  if (!ConnectPatchServer(app))
    ThrowFailure("PatcherConfigCheck", __LINE__, eThrowType::kNoConnection);
  std::vector<std::wstring> names = {std::wstring(settings::kMainFileEnciphered),
                                     std::wstring(settings::kMainFileLower),
                                     std::wstring(settings::kMainFile)};
  // A signed release names the one settings file it publishes, or none.
  const auto release = app.release();
  if (release && !release->settings) return false;
  if (release) {
    const std::wstring signedName = platform::Utf8ToWide(release->settings->name);
    if (std::find(names.begin(), names.end(), signedName) == names.end()) {
      RefuseRelease(app, L"the signed release names no settings file the patcher reads");
    }
    names = {signedName};
  }
  std::uint64_t size = 0;
  const int found = app.infoManager->GetQueryFiles(size, names);
  if (found < 0) {
    app.SetStatus(FileNamePattern(settings::kMainFileLower), 13);
    ThrowFailure("PatcherConfigCheck", __LINE__, eThrowType::kFailed);
  }
  const std::wstring& name = names[static_cast<size_t>(found)];
  const std::wstring local = L"new_" + name;
  std::string sha256;
  const std::uint64_t maxBytes =
      release ? release->settings->size.value_or(XIni::kMaxFileBytes) : XIni::kMaxFileBytes;
  if (app.infoManager->GetFile(name, local, false, release ? &sha256 : nullptr,
                               app.infoManager->Document(maxBytes)) == 0) {
    app.SetStatus(FileNamePattern(local), 13);
    ThrowFailure("PatcherConfigCheck", __LINE__, eThrowType::kFailed);
  }
  if (release && sha256 != release->settings->sha256) {
    platform::RemoveFile(platform::ResolvePath(local));
    RefuseRelease(app, L"\"" + name + L"\" is not the signed settings file");
  }
  XIni ini;
  const bool opened = name.find(L".bin") != std::wstring::npos
                          ? ini.OpenAES128Decryption(local, product::kSettingsKey) != 0
                          : ini.Open(local) != 0;
  // A page that is no settings file (a captive portal's, an error page sent with 200) never
  // replaces the operator's settings.
  if (opened && NamesServers(ini) && SettingsVersion(ini) != app.connection.minimumPatcherVersion &&
      InstallSettings(local, name)) {
    return true;
  }
  platform::RemoveFile(platform::ResolvePath(local));
  return false;
}

void PatcherCheck(PatchSession& app) {
  if (!ConnectPatchServer(app)) return;
  // A signed release without a patcher publishes none: there is nothing to compare with.
  const auto release = app.release();
  if (release && !release->patcher) {
    app.infoManager->Reset();
    return;
  }
  auto fail = [&app](int line) {
    app.SetStatus(L"%s \"patcher.id\"", 13);
    ThrowFailure("PatcherCheck", line, eThrowType::kFailed);
  };
  std::uint64_t size = 0;
  if (app.infoManager->GetQueryFiles(size, {L"patcher.id"}) < 0) fail(__LINE__);
  if (app.infoManager->GetFile(L"patcher.id", kDigestFile, false, nullptr,
                               app.infoManager->Document(identity::kMaxFileBytes)) == 0)
    fail(__LINE__);
  const auto digestFile = platform::ResolvePath(kDigestFile);
  const std::string published = platform::ReadFileBytes(digestFile, 4096).value_or("");
  if (published.empty()) {
    app.SetStatus(L"", 28);
    ThrowFailure("PatcherCheck", __LINE__, eThrowType::kFailed);
  }
  platform::RemoveFile(digestFile);
  if (release && published.compare(0, kDigestLength, release->patcher->md5) != 0) {
    RefuseRelease(app, L"the check server's \"patcher.id\" disagrees with the signed release");
  }
  // A build that did not start here was put back by the helper; it is not fetched again while
  // it is the one published.
  const auto rejectedFile = platform::ResolvePath(std::string_view(self_update::kRejectedDigest));
  const std::string rejected =
      platform::ReadFileBytes(rejectedFile, identity::kMaxFileBytes).value_or("");
  const bool upToDate = published.size() < kDigestLength ||
                        published.compare(0, kDigestLength, app.patcherDigest()) == 0;
  const bool rejectedBuild = rejected.size() >= kDigestLength &&
                             published.compare(0, kDigestLength, rejected, 0, kDigestLength) == 0;
  if (!rejected.empty() && !rejectedBuild) platform::RemoveFile(rejectedFile);
  if (!upToDate && rejectedBuild) {
    LogPrint(
        "[%s] the published patcher %s did not start here before; it is not fetched again "
        "until the server publishes another\n",
        "PatcherCheck", rejected.substr(0, kDigestLength).c_str());
    app.SetStatus(L"The new patcher did not start here; this one is kept", 0);
  } else if (!upToDate) {
    PatcherPatch(app, published);
  }
  app.infoManager->Reset();
}

void PatcherPatch(PatchSession& app, const std::string& expectedDigest) {
  if (!app.selfUpdateEnabled) {
    DebugPrintW(L"[%ls] dont' patcher.exe\n", L"PatcherPatch");
    return;
  }
  if (app.executable.empty()) {
    app.SetStatusId(29);
    ThrowFailure("PatcherPatch", __LINE__, eThrowType::kFailed);
  }
  if (const auto reason = ReasonToKeepExecutable(app)) {
    LogPrint("[%s] the patcher is not replaced: %s\n", "PatcherPatch", reason->c_str());
    return;
  }
  if (!ConnectPatchServer(app)) ThrowFailure("PatcherPatch", __LINE__, eThrowType::kNoConnection);
  std::uint64_t size = 0;
  const std::vector<std::wstring> names = {L"Patcher.exe", L"patcher.exe"};
  const int found = app.infoManager->GetQueryFiles(size, names);
  if (found < 0 || size == 0) {
    app.SetStatus(L"\"patcher\" %s", 13);
    ThrowFailure("PatcherPatch", __LINE__, eThrowType::kFailed);
  }
  // From here on an earlier download waits for nothing: a helper still waiting for it finds
  // either this run's checked file, which it refuses, or none.
  platform::RemoveFile(platform::ResolvePath(kNewExecutable));
  // With a signed release the download stops at the signed size and within the time it takes.
  const auto release = app.release();
  const DownloadBounds bounds =
      release && release->patcher
          ? DownloadBounds::Signed(release->patcher->size, app.infoManager->timeouts.minimumRate)
          : DownloadBounds{};
  if (app.infoManager->GetFile(names[static_cast<size_t>(found)], kUncheckedExecutable, false,
                               nullptr, bounds) == 0) {
    FailPatcherDownload(app, __LINE__);
  }
  app.infoManager->Reset();
  const PatcherFileDigests checked = CheckDownloadedPatcher(app, expectedDigest);
  std::error_code ec;
  fs::rename(platform::ResolvePath(kUncheckedExecutable), platform::ResolvePath(kNewExecutable),
             ec);
  if (ec) FailPatcherDownload(app, __LINE__);
  StartReplacementHelper(app.executable, checked.sha256);
}

void ConfirmHealthyStart() {
  platform::RemoveFile(platform::ResolvePath(std::string_view(self_update::kTrialMarker)));
}
