#include "patch/release/release_check.h"

#include <charconv>
#include <ctime>
#include <memory>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "common/product_constants.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_session.h"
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

// A small document of the check server, read into memory. Nothing when the server answers that
// it has none; a server that does not answer at all is a connection failure.
std::optional<std::string> FetchDocument(PatchSession& app, std::string_view name,
                                         std::size_t maxBytes) {
  const std::wstring remote = Wide(name);
  std::uint64_t size = 0;
  std::uint32_t status = 0;
  if (!app.infoManager->GetFileSize(remote, size, status)) {
    app.SetFailureCause(L"the check server does not answer for \"" + remote + L"\"");
    ThrowFailure("CheckSignedRelease", __LINE__, eThrowType::kNoConnection);
  }
  if (status != 200 || size == 0) return std::nullopt;
  if (size > maxBytes) RefuseRelease(app, L"\"" + remote + L"\" is too large to be a release");
  const std::wstring local = L"new_" + remote;
  const bool fetched = app.infoManager->GetFile(remote, local, false) != 0;
  const auto path = platform::ResolvePath(local);
  auto bytes = fetched ? platform::ReadFileBytes(path, maxBytes) : std::nullopt;
  platform::RemoveFile(path);
  if (!bytes) ThrowFailure("CheckSignedRelease", __LINE__, eThrowType::kNoConnection);
  return bytes;
}

void RecordAcceptedSerial(std::uint64_t serial, std::uint64_t accepted) {
  if (serial <= accepted) return;
  if (!platform::WriteFileAtomically(platform::ResolvePath(release::kStateFile),
                                     std::to_string(serial) + "\n")) {
    LogPrint("[%s] cannot record the release serial %llu\n", "CheckSignedRelease",
             static_cast<unsigned long long>(serial));
  }
}

}  // namespace

std::optional<std::vector<std::string>> ReadReleaseKeys(const ResourceFiles& resources) {
  if (!resources.TravelsWithExecutable()) return std::nullopt;
  const auto pem = resources.LoadFile(release::kKeysMember);
  if (!pem) return std::nullopt;
  return platform::ReadEd25519PublicKeys(*pem).value_or(std::vector<std::string>{});
}

std::uint64_t AcceptedReleaseSerial() {
  const auto text = platform::ReadFileBytes(platform::ResolvePath(release::kStateFile), 64);
  std::uint64_t serial = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), serial);
  return serial;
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
  if (!app.releaseKeys) {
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
  const auto json = FetchDocument(app, kReleaseManifestName, kMaxReleaseManifestBytes);
  const auto signature = FetchDocument(app, kReleaseSignatureName, kMaxSignatureFileBytes);
  app.infoManager->Reset();
  if (!json || !signature) RefuseRelease(app, L"the check server publishes no signed release");

  std::string refusal;
  auto manifest = VerifyReleaseManifest(*app.releaseKeys, *json, *signature,
                                        platform::WideToUtf8(std::wstring(product::kGameName)),
                                        std::time(nullptr), refusal);
  if (!manifest) RefuseRelease(app, Wide(refusal));
  const std::uint64_t accepted = AcceptedReleaseSerial();
  if (manifest->serial < accepted) {
    RefuseRelease(app, L"\"release.json\" is older (serial " + std::to_wstring(manifest->serial) +
                           L") than the release accepted before (serial " +
                           std::to_wstring(accepted) + L")");
  }
  RecordAcceptedSerial(manifest->serial, accepted);
  LogPrint("[%s] release %s verified (serial %llu)\n", "CheckSignedRelease",
           VersionText(manifest->version).c_str(),
           static_cast<unsigned long long>(manifest->serial));
  app.SetRelease(std::make_shared<const ReleaseManifest>(std::move(*manifest)));
}
