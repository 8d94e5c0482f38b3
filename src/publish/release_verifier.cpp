/*
 * Checks a published release the way a patcher would and throws a PublishError carrying
 * kExitVerificationFailed at the first fault, writing one line to the stream for each check that
 * passes. VerifyRelease reads the public keys and then runs VerifyFolder, either on the web root
 * itself or on a scratch copy fetched over HTTP, and after that it checks the caching of the check
 * folder's files. VerifyFolder first verifies the manifest's signature, then the id files, then
 * the chain, then each archive and its index, and then the patcher, settings and delete list. The
 * signing key reported by the signature check is later used to require that the served patcher
 * carries that key.
 */
#include "publish/release_verifier.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "common/product_constants.h"
#include "patch/identity_files.h"
#include "patch/release/archive_index.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "publish/archive_indexer.h"
#include "publish/key_files.h"
#include "publish/patcher_keys.h"
#include "publish/publish_error.h"
#include "publish/release_chain.h"
#include "publish/served_copy.h"
#include "publish/server_layout.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// Caps each read of an id file, the patcher digest file and the signature file, so a file that is
// too large is reported as unreadable and is never loaded whole.
constexpr std::uintmax_t kMaxIdFileBytes = 1024;
// The remote settings document, which the release does not sign.
constexpr std::string_view kRemoteSettingsName = "PatcherConfig.xml";

[[noreturn]] void Fault(const std::string& what) {
  // Every failed check ends here, so all verification faults share one exit code, whatever their
  // cause.
  throw PublishError(kExitVerificationFailed, what);
}

std::string ReadOrFault(const fs::path& path, std::uintmax_t maxBytes) {
  // A missing file, an unreadable file and a file larger than `maxBytes` all give no value here,
  // and each is reported as the same fault.
  auto bytes = platform::ReadFileBytes(path, maxBytes);
  if (!bytes) Fault(path.string() + " is missing or unreadable");
  return *bytes;
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The file must be there with exactly this size and SHA-256 digest.
void CheckFile(const fs::path& path, std::optional<std::uint64_t> size, const std::string& sha256) {
  std::error_code error;
  // The error-code overload turns a missing file into a fault message instead of a filesystem
  // exception.
  const std::uintmax_t actual = fs::file_size(path, error);
  if (error) Fault(path.string() + " is missing");
  // When the manifest gives no size, only the digest is compared.
  if (size && actual != *size) {
    Fault(path.string() + " has " + std::to_string(actual) + " bytes, the manifest says " +
          std::to_string(*size));
  }
  const auto digest = platform::FileDigestHex(path, platform::DigestKind::kSha256);
  if (!digest) Fault(path.string() + " is unreadable");
  if (*digest != sha256) Fault(path.string() + " differs from the manifest (SHA-256)");
}

void CheckIdFile(const fs::path& path, PatchVersion expected, std::string_view field) {
  const PatchVersion found = ParseIdVersion(ReadOrFault(path, kMaxIdFileBytes));
  if (found != expected) {
    Fault(path.string() + " says " + VersionText(found) + ", the manifest's \"" +
          std::string(field) + "\" is " + VersionText(expected));
  }
}

// The chain passes only when three things hold: `oldest` reaches `version` build by build, every
// step has an archive entry, and no entry lies off the chain. So the manifest's archives and the
// chain steps match one to one.
void CheckChain(const ReleaseManifest& manifest) {
  const auto steps = ChainSteps(manifest.oldest, manifest.version);
  if (!steps) {
    Fault("the chain cannot reach " + VersionText(manifest.version) + " from " +
          VersionText(manifest.oldest) + " build by build");
  }
  for (const PatchVersion step : *steps) {
    if (manifest.ArchiveOf(step) == nullptr)
      Fault("the chain has a gap: the manifest lists no archive of " + VersionText(step));
  }
  for (const ReleaseArchive& archive : manifest.archives) {
    if (std::find(steps->begin(), steps->end(), archive.version) == steps->end())
      Fault("the manifest lists " + VersionText(archive.version) + " outside its chain");
  }
}

// The archive's index must be served as signed and describe the archive exactly; the number of
// its members.
std::size_t CheckIndex(const ServerLayout& layout, const ReleaseArchive& archive) {
  // Index paths are relative to the patch folder, the same as archive paths. The index file is
  // checked against its signed size and digest before it is parsed.
  const fs::path path = layout.patchFolder / archive.index->path;
  CheckFile(path, archive.index->size, archive.index->sha256);
  std::string fault;
  const auto index = ParseArchiveIndex(ReadOrFault(path, kMaxArchiveIndexBytes), fault);
  if (!index) Fault(path.string() + " is unreadable: " + fault);
  // The chunked copies are not in the archive: compared beside it, by what the index signs.
  ArchiveIndex plain = *index;
  // Chunked-copy records cannot be derived from the archive. The parsed index is compared with a
  // fresh IndexArchive only after those records are stripped, and the copies themselves are
  // checked separately below.
  for (IndexedMember& member : plain.members) member.blocks.reset();
  if (plain != IndexArchive(layout.patchFolder / archive.path, archive.path))
    Fault(path.string() + " does not describe " + archive.path + " as it is");
  for (const IndexedMember& member : index->members) {
    if (!member.blocks) continue;
    const fs::path copy = layout.patchFolder / member.blocks->path;
    CheckFile(copy, member.blocks->size, member.blocks->sha256);
    platform::Digest header(platform::DigestKind::kSha256);
    // Besides the whole-file digest, the first `headerSize` bytes of the copy must hash to the
    // signed header digest.
    if (!platform::FeedFile(header, copy, member.blocks->headerSize) ||
        header.HexDigest() != member.blocks->headerSha256)
      Fault(copy.string() + " does not begin with the header its index signs");
  }
  // The count is used only for the "member"/"members" wording of the output line.
  return index->members.size();
}

// A private folder under $TMPDIR (else /tmp) for the life of the object.
class ScratchFolder {
 public:
  // If TMPDIR is unset or empty, /tmp is used. mkdtemp replaces the trailing XXXXXX in place,
  // which is why the writable `data()` buffer is passed to it.
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/patcher-publish-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw PublishError(kExitCannotWrite, "cannot make a scratch folder in " + pattern);
    path_ = pattern;
  }
  // Removes the folder and everything fetched into it, and ignores errors, so it also cleans up
  // when verification throws.
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copying is disabled so that exactly one object owns the folder and removes it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file of the check folder that the manifest does not name would reach players unchecked.
void CheckUnlisted(const fs::path& path, bool listed) {
  // A file that is absent and unlisted is fine. Only a file that is present but unlisted is a
  // fault.
  if (!listed && IsFile(path))
    Fault(path.string() + " is served but the manifest does not name it");
}

}  // namespace

// The checks, on a folder laid out as the web root.
void VerifyFolder(const fs::path& webRoot, const std::vector<std::string>& keys,
                  const VerifyRequest& request, std::ostream& out);

void VerifyRelease(const VerifyRequest& request, std::ostream& out) {
  // The keys are read before anything is fetched, so an unreadable key file fails before any HTTP
  // traffic.
  const std::vector<std::string> keys = ReadPublicKeys(request.publicKeys);
  if (!request.url) {
    VerifyFolder(request.webRoot, keys, request, out);
    return;
  }
  // Over HTTP: what the server, mirror or cache hands out, copied into a scratch folder first.
  const ScratchFolder scratch;
  // The served files are copied into the scratch folder using the same check and patch paths, and
  // then that copy is verified exactly like a local web root.
  const ServedCopy copy =
      CopyServedRelease(*request.url, scratch.path(), request.checkPath, request.patchPath);
  VerifyFolder(scratch.path(), keys, request, out);
  for (const auto& [name, caching] : copy.checkFolderCaching) {
    // Caching is judged only after the content verifies. A bad Cache-Control value on any check
    // folder file is a verification fault.
    if (const auto fault = CachingFault(name, caching)) Fault(*fault);
    out << name << ": Cache-Control \"" << caching << "\"\n";
  }
  out << *request.url << " serves the release as it was signed\n";
}

void VerifyFolder(const fs::path& webRoot, const std::vector<std::string>& keys,
                  const VerifyRequest& request, std::ostream& out) {
  const ServerLayout layout = ResolveServerLayout(webRoot, request.checkPath, request.patchPath);
  const fs::path manifestPath = layout.CheckFile(kReleaseManifestName);
  // The signature file is capped at the id-file limit.
  const std::string json = ReadOrFault(manifestPath, kMaxReleaseManifestBytes);
  const std::string signature =
      ReadOrFault(layout.CheckFile(kReleaseSignatureName), kMaxIdFileBytes);
  std::string refusal;
  std::string signingKey;
  // `refusal` explains a rejection. On success, `signingKey` receives the key that signed, which
  // is needed for the patcher check further down.
  const auto manifest =
      VerifyReleaseManifest(keys, json, signature, platform::WideToUtf8(product::kGameName),
                            request.now, refusal, &signingKey);
  if (!manifest) Fault(refusal);
  out << "signature: good, serial " << manifest->serial << ", published "
      << FormatUtcTime(manifest->published) << ", expires " << FormatUtcTime(manifest->expires)
      << "\n";

  // The plain-text version files must agree with the signed manifest, because a patcher may read
  // them.
  CheckIdFile(layout.CheckFile(server_file::kNewestVersion), manifest->version, "version");
  out << server_file::kNewestVersion << ": " << VersionText(manifest->version) << "\n";
  CheckIdFile(layout.CheckFile(server_file::kOldestVersion), manifest->oldest, "oldest");
  out << server_file::kOldestVersion << ": " << VersionText(manifest->oldest) << "\n";

  // The chain is checked before any archive is hashed, so a gap is reported without first reading
  // large files.
  CheckChain(*manifest);
  out << "chain:";
  for (const ReleaseArchive& archive : manifest->archives)
    out << " " << VersionText(archive.version);
  out << "\n";
  for (const ReleaseArchive& archive : manifest->archives) {
    CheckFile(layout.patchFolder / archive.path, archive.size, archive.sha256);
    out << "archive " << archive.path << ": " << archive.size << " bytes, SHA-256 matches";
    if (archive.index) {
      const std::size_t members = CheckIndex(layout, archive);
      out << ", its index matches (" << members << (members == 1 ? " member)" : " members)");
    }
    out << "\n";
  }

  const fs::path patcherFile = layout.CheckFile(server_file::kPatcher);
  CheckUnlisted(patcherFile, manifest->patcher.has_value());
  if (manifest->patcher) {
    CheckFile(patcherFile, manifest->patcher->size, manifest->patcher->sha256);
    const auto md5 = platform::FileDigestHex(patcherFile, platform::DigestKind::kMd5);
    // An MD5 that cannot be read yields no value, which compares unequal and so is reported as a
    // mismatch.
    if (md5 != manifest->patcher->md5)
      Fault(patcherFile.string() + " differs from the manifest (MD5)");
    const fs::path id = layout.CheckFile(server_file::kPatcherDigest);
    // The digest file must hold the same MD5 that the manifest signs, compared after
    // TrimmedIdText.
    if (TrimmedIdText(ReadOrFault(id, kMaxIdFileBytes)) != manifest->patcher->md5)
      Fault(id.string() + " does not hold the MD5 digest of " + patcherFile.string());
    try {
      // Any failure here is rethrown through Fault, so it carries the verification exit code
      // instead of the code RequirePatcherCarriesKey chose.
      RequirePatcherCarriesKey(patcherFile, signingKey);
    } catch (const PublishError& e) {
      Fault(e.what());
    }
    out << server_file::kPatcher << ": " << manifest->patcher->size
        << " bytes, SHA-256 matches, MD5 matches " << server_file::kPatcherDigest
        << ", carries the signing key\n";
  }
  const fs::path settingsFile = layout.CheckFile(server_file::kSettings);
  CheckUnlisted(settingsFile, manifest->settings.has_value());
  if (manifest->settings) {
    const std::string& name = manifest->settings->name;
    // The signed settings name is joined onto the check folder, so a separator or a dot name is
    // refused to keep that path inside it.
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
      Fault("the manifest's settings name \"" + name + "\" is no file name");
    CheckFile(layout.CheckFile(name), manifest->settings->size, manifest->settings->sha256);
    out << name << ": SHA-256 matches\n";
  }
  const fs::path deleteList = layout.CheckFile(server_file::kDeleteList);
  CheckUnlisted(deleteList, manifest->deleteListSha256.has_value());
  if (manifest->deleteListSha256) {
    CheckFile(deleteList, manifest->deleteListSize, *manifest->deleteListSha256);
    out << server_file::kDeleteList << ": SHA-256 matches\n";
  }
  // This file is only reported, never treated as a fault, because it is outside the signature.
  if (IsFile(layout.CheckFile(kRemoteSettingsName))) {
    out << kRemoteSettingsName << ": not signed; patchers that carry release keys do not use it\n";
  }
  out << "release " << VersionText(manifest->version) << " verified\n";
}

}  // namespace publish
