#include "patch/release/release_check.h"

#include <ctime>
#include <memory>
#include <optional>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "common/product_constants.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/patch_session.h"
#include "patch/release/accepted_serials.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"
#include "patch/server_binding.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "ui/resource_files.h"

namespace {

constexpr std::size_t kMaxSignatureFileBytes = 1024;

std::wstring Wide(std::string_view text) {
  return platform::Utf8ToWide(std::string(text));
}

// A small document of the check server, read into memory with one request. Nothing when the
// server answers that it has none (any status but 200, or an empty file); a server that does not
// answer at all is a connection failure.
std::optional<std::string> FetchDocument(PatchSession& app, std::string_view name,
                                         std::size_t maxBytes) {
  const std::wstring remote = Wide(name);
  const std::wstring local = L"new_" + remote;
  CFTPMgr& manager = *app.infoManager;
  const bool fetched =
      manager.GetFile(remote, local, false, nullptr, manager.Document(maxBytes)) != 0;
  const auto path = platform::ResolvePath(local);
  auto bytes = fetched ? platform::ReadFileBytes(path, maxBytes) : std::nullopt;
  platform::RemoveFile(path);
  if (bytes) return bytes;
  if (manager.exceededBounds())
    RefuseRelease(app, L"\"" + remote + L"\" is too large to be a release");
  if (manager.lastStatus() == 0) {
    app.SetFailureCause(L"the check server does not answer for \"" + remote + L"\"");
    ThrowFailure("CheckSignedRelease", __LINE__, eThrowType::kNoConnection);
  }
  if (manager.lastStatus() == 200)
    ThrowFailure("CheckSignedRelease", __LINE__, eThrowType::kNoConnection);
  app.SetFailureCause(L"");
  return std::nullopt;
}

PatchVersion InstalledVersion() {
  const auto text =
      platform::ReadFileBytes(platform::ResolvePath(identity::kInstalled), identity::kMaxFileBytes);
  return text ? ParseIdVersion(*text) : PatchVersion{};
}

// The ids the check server serves must be the signed release's before anything of it is
// applied: a run refused on them later would have installed the settings and the patcher.
void RequireSignedIds(PatchSession& app, const ReleaseManifest& manifest) {
  for (const auto& [name, expected] :
       {std::pair{"patch.id", manifest.version}, std::pair{"start.id", manifest.oldest}}) {
    const auto text = FetchDocument(app, name, identity::kMaxFileBytes);
    if (!text) RefuseRelease(app, L"the check server has no \"" + Wide(name) + L"\"");
    RequireReleaseVersion(app, ParseIdVersion(*text), expected, name);
    app.checkedIds[Wide(name)] = *text;
  }
}

}  // namespace

std::optional<std::vector<std::string>> ReadReleaseKeys(const ResourceFiles& resources) {
  if (!resources.TravelsWithExecutable() || !resources.Contains(release::kKeysMember))
    return std::nullopt;
  // A key file that is there but cannot be read leaves no key, which refuses every release: a
  // damaged file must never make the patcher trust anything.
  const auto pem = resources.LoadFile(release::kKeysMember);
  if (!pem) return std::vector<std::string>{};
  return platform::ReadEd25519PublicKeys(*pem).value_or(std::vector<std::string>{});
}

void RefuseRelease(PatchSession& app, const std::wstring& cause) {
  app.SetFailureCause(cause);
  app.releaseRefused = true;
  LogPrint("[%s] release refused: %s\n", "RefuseRelease", platform::WideToUtf8(cause).c_str());
  throw eThrowType::kFailed;
}

void RequireReleaseVersion(PatchSession& app, PatchVersion fetched, PatchVersion expected,
                           std::string_view file) {
  if (fetched == expected) return;
  RefuseRelease(app, L"the check server's \"" + Wide(file) + L"\" says " +
                         Wide(VersionText(fetched)) + L", the signed release " +
                         Wide(VersionText(expected)));
}

void CheckSignedRelease(PatchSession& app) {
  app.SetRelease(nullptr);
  app.checkedIds.clear();
  app.checkHostPick = 0;
  if (!app.releaseKeys) {
    if (!AcceptedSerials::Load().Empty()) {
      RefuseRelease(app,
                    L"this game folder accepted signed releases before, but this patcher "
                    L"carries no release key: install a patcher that carries one");
    }
    LogPrint("[%s] the release is not verified: the patcher carries no release key\n",
             "CheckSignedRelease");
    return;
  }
  if (app.releaseKeys->empty()) {
    RefuseRelease(app, L"the patcher's \"release.pub\" holds no usable key");
  }
  if (!ConnectPatchServer(app)) {
    ThrowFailure("CheckSignedRelease", __LINE__, eThrowType::kNoConnection);
  }
  AcceptedSerials accepted = AcceptedSerials::Load();
  std::string signingKey;
  std::optional<ReleaseManifest> manifest;
  std::uint64_t floor = 0;
  for (;;) {
    const auto json = FetchDocument(app, kReleaseManifestName, kMaxReleaseManifestBytes);
    const auto signature = FetchDocument(app, kReleaseSignatureName, kMaxSignatureFileBytes);
    if (!json || !signature) {
      app.infoManager->Reset();
      RefuseRelease(app, L"the check server publishes no signed release");
    }
    std::string refusal;
    manifest = VerifyReleaseManifest(*app.releaseKeys, *json, *signature,
                                     platform::WideToUtf8(std::wstring(product::kGameName)),
                                     std::time(nullptr), refusal, &signingKey);
    if (!manifest) RefuseRelease(app, Wide(refusal));
    floor = accepted.FloorOf(signingKey);
    // A host that lags behind gives way to the next host of the address, when there is one.
    if (manifest->serial >= floor || !app.infoManager->UseNextHost()) break;
    app.checkHostPick = app.infoManager->hostPosition();
    LogPrint("[%s] serial %llu is older than the accepted %llu: asking the next host\n",
             "CheckSignedRelease", static_cast<unsigned long long>(manifest->serial),
             static_cast<unsigned long long>(floor));
  }
  if (manifest->serial < floor) {
    // Nothing of the older release is applied either way; when the game folder holds the release
    // it accepted, the server merely lags behind and the game may be played.
    const std::wstring older =
        L"\"release.json\" is older (serial " + std::to_wstring(manifest->serial) +
        L") than the release accepted before (serial " + std::to_wstring(floor) + L")";
    if (accepted.version().value != 0 && InstalledVersion() == accepted.version()) {
      app.infoManager->Reset();
      app.SetFailureCause(older + L": there is nothing to update from this server");
      LogPrint("[%s] %s\n", "CheckSignedRelease", platform::WideToUtf8(app.failureCause()).c_str());
      throw eThrowType::kOlderRelease;
    }
    RefuseRelease(app, older);
  }
  RequireSignedIds(app, *manifest);
  app.infoManager->Reset();
  accepted.Accept(signingKey, manifest->serial, manifest->version);
  accepted.Save();
  LogPrint("[%s] release %s verified (serial %llu)\n", "CheckSignedRelease",
           VersionText(manifest->version).c_str(),
           static_cast<unsigned long long>(manifest->serial));
  app.SetRelease(std::make_shared<const ReleaseManifest>(std::move(*manifest)));
}
