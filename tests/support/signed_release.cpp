/*
 * Builds and signs the release manifest of a test server folder. The version bounds come from
 * "kv/start.id" and "kv/patch.id". Each archive that exists between them is listed with its size
 * and SHA-256, and the patcher, settings and delete list are added when their files exist. The
 * JSON is then written to "kv/release.json", with an Ed25519 signature over exactly those bytes in
 * "kv/release.sig".
 */
#include "support/signed_release.h"

#include <ctime>

#include "patch/identity_files.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/signature.h"
#include "support/temp_folder.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Hex SHA-256 of a file's bytes, as the manifest records it for every file it covers.
std::string Sha256Of(const fs::path& file) {
  return platform::FileDigestHex(file, platform::DigestKind::kSha256).value();
}

}  // namespace

void SignServedRelease(const fs::path& serverRoot, const std::string& privatePem,
                       const SigningOptions& options) {
  const fs::path check = serverRoot / "kv";
  ReleaseManifest manifest;
  manifest.product = "Korvantis";
  manifest.serial = options.serial;
  // Expiry is publication time plus the lifetime in seconds, so a lifetime of -3600 yields a
  // manifest that expired an hour before it was signed.
  manifest.published = std::time(nullptr);
  manifest.expires = manifest.published + options.lifetime.count();
  manifest.version = ParseIdVersion(ReadFile(check / "patch.id"));
  manifest.oldest = ParseIdVersion(ReadFile(check / "start.id"));
  // The condition !(version < step) means step <= version using only operator<, so both bounds are
  // included. Builds with no archive on the server are skipped, not treated as errors.
  for (PatchVersion step = manifest.oldest; !(manifest.version < step); step = step.NextBuild()) {
    // The path is stored relative to the server's "patch" folder, as a client would request it
    // below that folder.
    const std::string path = VersionText(step) + "/GameData.zip";
    const fs::path file = serverRoot / "patch" / path;
    if (fs::exists(file)) {
      manifest.archives.push_back({step, path, fs::file_size(file), Sha256Of(file)});
    }
  }
  if (fs::exists(check / "Patcher.exe")) {
    manifest.patcher = ReleasePatcher{
        fs::file_size(check / "Patcher.exe"), Sha256Of(check / "Patcher.exe"),
        platform::FileDigestHex(check / "Patcher.exe", platform::DigestKind::kMd5).value()};
  }
  if (fs::exists(check / "PatcherConfig.ini")) {
    manifest.settings = ReleaseSettings{"PatcherConfig.ini", Sha256Of(check / "PatcherConfig.ini"),
                                        fs::file_size(check / "PatcherConfig.ini")};
  }
  if (fs::exists(check / "delete.txt")) {
    manifest.deleteListSha256 = Sha256Of(check / "delete.txt");
    manifest.deleteListSize = fs::file_size(check / "delete.txt");
  }
  // The same string is both written and signed, so the signature verifies only against these exact
  // bytes.
  const std::string json = SerializeReleaseManifest(manifest);
  WriteFile(check / "release.json", json);
  WriteFile(check / "release.sig",
            FormatReleaseSignature(platform::SignEd25519(privatePem, json).value()));
}

}  // namespace testing_support
