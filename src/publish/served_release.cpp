/*
 * Reads a web root's signed state and checks every served file against it. ReadServedRelease
 * verifies "release.json" with the given keys whatever its expiry; without one, ReadUnsignedServer
 * takes just the ids and refuses any unsigned patcher, settings or deletion list unless adopting.
 * With one, it also admits a pending manifest whose serial is exactly the next. ServedCheck then
 * matches archives, patcher, settings, deletion list and ids against the manifest first and the
 * pending one second, fills ServedRelease's matched entries and collects each mismatch.
 * ThrowFaults, called last, turns them all into a single PublishError.
 */
#include "publish/served_release.h"

#include <algorithm>
#include <limits>
#include <map>

#include "common/product_constants.h"
#include "patch/identity_files.h"
#include "patch/release/archive_index.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// The bound for id files and for signatures.
constexpr std::uintmax_t kMaxIdFileBytes = 1024;

// A served file as found: whether it is there, its size and digests (taken once).
struct FoundFile {
  bool present = false;
  std::uint64_t size = 0;
  std::string sha256;
  std::string md5;
};

// An absent or non-regular path is reported as not present without throwing. A file that is there
// but cannot be sized or hashed throws instead, so it is never mistaken for a missing one. MD5 is
// computed only on request, for the patcher.
FoundFile Find(const fs::path& path, bool withMd5 = false) {
  FoundFile found;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return found;
  found.size = fs::file_size(path, error);
  const auto sha256 = platform::FileDigestHex(path, platform::DigestKind::kSha256);
  const auto md5 = withMd5 ? platform::FileDigestHex(path, platform::DigestKind::kMd5)
                           : std::optional<std::string>("");
  if (error || !sha256 || !md5) throw PublishError(kExitNoInput, "cannot read " + path.string());
  found.present = true;
  found.sha256 = *sha256;
  found.md5 = *md5;
  return found;
}

// A signed entry without a size is compared by digest alone; an absent file never matches.
bool Matches(const FoundFile& found, std::optional<std::uint64_t> size, const std::string& sha256) {
  return found.present && (!size || *size == found.size) && found.sha256 == sha256;
}

// A file over 1024 bytes or one that cannot be read gives nothing, which equals no version.
std::optional<PatchVersion> ReadIdVersion(const fs::path& path) {
  const auto text = platform::ReadFileBytes(path, kMaxIdFileBytes);
  if (!text) return std::nullopt;
  return ParseIdVersion(*text);
}

// A manifest and its signature, verified with `keys` whatever its expiry; nothing when the
// manifest is absent; throws when it is there and not signed by `keys`.
std::optional<ReleaseManifest> ReadSignedManifest(const fs::path& manifestPath,
                                                  const fs::path& signaturePath,
                                                  const std::vector<std::string>& keys) {
  std::error_code error;
  // symlink_status makes a dangling link count as present, so it fails to read and throws instead
  // of passing as a server without a manifest.
  if (!fs::exists(fs::symlink_status(manifestPath, error))) return std::nullopt;
  const auto json = platform::ReadFileBytes(manifestPath, kMaxReleaseManifestBytes);
  const auto signature = platform::ReadFileBytes(signaturePath, kMaxIdFileBytes);
  std::string refusal =
      "it or its signature " + signaturePath.filename().string() + " cannot be read";
  std::optional<ReleaseManifest> manifest;
  if (json && signature) {
    manifest = VerifyReleaseManifest(keys, *json, *signature,
                                     platform::WideToUtf8(product::kGameName), 0, refusal);
  }
  // Also reached when the manifest or its signature could not be read at all.
  if (!manifest) {
    throw PublishError(kExitDataError,
                       "the served " + manifestPath.string() +
                           " is not one the given keys signed (" + refusal +
                           "); restore the signed files, or give the keys that signed it with "
                           "--pub");
  }
  return manifest;
}

// Finds, file by file, which signed manifest vouches for what is served, and collects every
// file that none does.
class ServedCheck {
 public:
  // The manifest goes before the pending one, so an entry both name is taken from the manifest.
  ServedCheck(const ServerLayout& layout, ServedRelease& served)
      : layout_(layout), served_(served) {
    if (served_.manifest) signed_.push_back(&*served_.manifest);
    if (served_.pending) signed_.push_back(&*served_.pending);
  }

  // Each version is checked once, at the path of its first entry. A version that only the pending
  // manifest names is not required: when its archive is not in place it is simply left out of
  // `archives`. For example, with 1.2.0 in both manifests and 1.3.0 only pending, an unrenamed
  // 1.3.0 raises no fault.
  void CheckArchives() {
    std::map<PatchVersion, std::vector<const ReleaseArchive*>> byVersion;
    for (const ReleaseManifest* manifest : signed_)
      for (const ReleaseArchive& archive : manifest->archives)
        byVersion[archive.version].push_back(&archive);
    for (const auto& [version, entries] : byVersion) {
      const fs::path path = layout_.patchFolder / entries.front()->path;
      const FoundFile found = Find(path);
      const auto match = std::find_if(entries.begin(), entries.end(), [&](const auto* entry) {
        return layout_.patchFolder / entry->path == path &&
               Matches(found, entry->size, entry->sha256) && IndexMatches(*entry);
      });
      if (match != entries.end()) {
        served_.archives.push_back(**match);
      } else if (served_.manifest && served_.manifest->ArchiveOf(version) != nullptr) {
        const ReleaseArchive& named = *served_.manifest->ArchiveOf(version);
        // A good archive beside a changed index: the index is what differs.
        if (named.index && Matches(found, named.size, named.sha256)) {
          const fs::path index = layout_.patchFolder / named.index->path;
          Differs(index, indexes_[index.string()]);
        } else {
          Differs(path, found);
        }
      }
    }
  }

  void CheckPatcher() {
    const fs::path path = layout_.CheckFile(server_file::kPatcher);
    const FoundFile found = Find(path, true);
    for (const ReleaseManifest* manifest : signed_) {
      const auto& entry = manifest->patcher;
      // The patcher must match by size, SHA-256 and MD5, because its id file holds the MD5.
      if (entry && Matches(found, entry->size, entry->sha256) && found.md5 == entry->md5) {
        served_.patcher = entry;
        break;
      }
    }
    Expect(path, found, served_.patcher.has_value(),
           std::any_of(signed_.begin(), signed_.end(),
                       [](auto* m) { return m->patcher.has_value(); }));
    const fs::path id = layout_.CheckFile(server_file::kPatcherDigest);
    const auto text = platform::ReadFileBytes(id, kMaxIdFileBytes);
    // A matched patcher needs an id holding its MD5. An id served without any patcher is a fault
    // of its own; a patcher that is there but unmatched was already reported by Expect.
    if (served_.patcher && (!text || TrimmedIdText(*text) != served_.patcher->md5)) {
      faults_.push_back(id.string() + " does not hold the MD5 digest of " + path.string());
    } else if (!served_.patcher && text && !found.present) {
      faults_.push_back(id.string() + " is served without " + path.string());
    }
  }

  void CheckSettings() {
    const fs::path path = layout_.CheckFile(server_file::kSettings);
    const FoundFile found = Find(path);
    bool named = false;
    for (const ReleaseManifest* manifest : signed_) {
      const auto& entry = manifest->settings;
      if (!entry) continue;
      named = true;
      if (entry->name == server_file::kSettings && Matches(found, entry->size, entry->sha256)) {
        served_.settings = entry;
        // A signed entry without a size takes the served file's, so the entry carried forward has
        // one.
        if (!served_.settings->size) served_.settings->size = found.size;
        break;
      }
    }
    Expect(path, found, served_.settings.has_value(), named);
  }

  void CheckDeleteList() {
    const fs::path path = layout_.CheckFile(server_file::kDeleteList);
    const FoundFile found = Find(path);
    bool named = false;
    for (const ReleaseManifest* manifest : signed_) {
      if (!manifest->deleteListSha256) continue;
      named = true;
      if (Matches(found, manifest->deleteListSize, *manifest->deleteListSha256)) {
        served_.deleteList = SignedDeleteList{*manifest->deleteListSha256, found.size};
        break;
      }
    }
    Expect(path, found, served_.deleteList.has_value(), named);
  }

  void CheckIds() {
    const auto newest = ReadIdVersion(layout_.CheckFile(server_file::kNewestVersion));
    const auto oldest = ReadIdVersion(layout_.CheckFile(server_file::kOldestVersion));
    for (const ReleaseManifest* manifest : signed_) {
      // Both ids must name the same manifest. Ids of 1.3.0 and 1.0.0 beside a manifest for 1.2.0
      // and a pending one for 1.3.0 match the pending one.
      if (newest == manifest->version && oldest == manifest->oldest) {
        served_.servedNewest = manifest->version;
        served_.servedOldest = manifest->oldest;
        return;
      }
    }
    faults_.push_back(layout_.CheckFile(server_file::kNewestVersion).string() + " and " +
                      std::string(server_file::kOldestVersion) +
                      " do not name the versions of a signed manifest");
  }

  // Every check runs before this, so a single error lists all differences at once.
  void ThrowFaults() const {
    if (faults_.empty()) return;
    std::string text = "the server holds files its release key did not sign:";
    for (const std::string& fault : faults_) text += "\n  " + fault;
    text += "\nrestore them from your own copies (or publish them again) before signing";
    throw PublishError(kExitDataError, text);
  }

 private:
  // An archive's index, when it has one, must be served as signed too, and so must the chunked
  // copies it lists (a copy that differs is a fault of its own).
  bool IndexMatches(const ReleaseArchive& entry) {
    // Each index path is hashed once, and its chunked copies are checked only on the lookup that
    // first finds it matching, so no fault is listed twice.
    if (!entry.index) return true;
    const fs::path path = layout_.patchFolder / entry.index->path;
    auto [it, inserted] = indexes_.try_emplace(path.string());
    if (inserted) it->second = Find(path);
    if (!Matches(it->second, entry.index->size, entry.index->sha256)) return false;
    if (inserted) CheckBlockCopies(path);
    return true;
  }

  void CheckBlockCopies(const fs::path& indexPath) {
    std::string fault;
    const auto text = platform::ReadFileBytes(indexPath, kMaxArchiveIndexBytes);
    const auto index = text ? ParseArchiveIndex(*text, fault) : std::nullopt;
    if (!index) {
      faults_.push_back(indexPath.string() + " is unreadable: " + fault);
      return;
    }
    for (const IndexedMember& member : index->members) {
      if (!member.blocks) continue;
      const fs::path copy = layout_.patchFolder / member.blocks->path;
      const FoundFile found = Find(copy);
      // A differing copy is recorded as a fault but does not make its archive unmatched.
      if (!Matches(found, member.blocks->size, member.blocks->sha256)) Differs(copy, found);
    }
  }

  // A served file that a manifest names must match it; one that none names must not be served.
  void Expect(const fs::path& path, const FoundFile& found, bool matched, bool named) {
    // Cases: matched is fine; named but unmatched is missing or changed; named by none and present
    // is unsigned; named by none and absent is fine.
    if (matched) return;
    if (named) {
      Differs(path, found);
    } else if (found.present) {
      faults_.push_back(path.string() + " is served but no signed manifest names it");
    }
  }

  void Differs(const fs::path& path, const FoundFile& found) {
    faults_.push_back(path.string() +
                      (found.present ? " differs from the signed manifest" : " is missing"));
  }

  const ServerLayout& layout_;
  ServedRelease& served_;
  std::vector<const ReleaseManifest*> signed_;
  std::vector<std::string> faults_;
  std::map<std::string, FoundFile> indexes_;  // each index hashed once
};

// A server published before it had a manifest: only its ids, and files nothing signed.
void ReadUnsignedServer(const ServerLayout& layout, ServedRelease& served, bool adopt) {
  // No readable newest id gives the default version; an oldest id whose value is 0 is left unset.
  served.newest =
      ReadIdVersion(layout.CheckFile(server_file::kNewestVersion)).value_or(PatchVersion{});
  const auto oldest = ReadIdVersion(layout.CheckFile(server_file::kOldestVersion));
  if (oldest && oldest->value != 0) served.oldest = *oldest;
  // Adopting skips the refusal, so these files are taken as found.
  if (adopt) return;
  for (const std::string_view name :
       {server_file::kPatcher, server_file::kSettings, server_file::kDeleteList}) {
    std::error_code error;
    if (fs::exists(layout.CheckFile(name), error)) {
      throw PublishError(kExitDataError,
                         layout.CheckFile(name).string() +
                             " is served but no signed manifest names it; give it with the "
                             "publication, or sign what the server holds with --adopt once");
    }
  }
}

}  // namespace

const ReleaseArchive* ServedRelease::ArchiveOf(PatchVersion step) const {
  for (const ReleaseArchive& archive : archives)
    if (archive.version == step) return &archive;
  return nullptr;
}

// Takes the larger of both serials: manifest 7 and pending 8 give 9. At the largest uint64 it
// throws rather than wrap to 0.
std::uint64_t ServedRelease::NextSerial() const {
  std::uint64_t last = 0;
  if (manifest) last = manifest->serial;
  if (pending) last = std::max(last, pending->serial);
  if (last == std::numeric_limits<std::uint64_t>::max())
    throw PublishError(kExitDataError, "the serial " + std::to_string(last) + " cannot grow");
  return last + 1;
}

ServedRelease ReadServedRelease(const ServerLayout& layout, const std::vector<std::string>& keys,
                                bool adopt) {
  ServedRelease served;
  served.manifest = ReadSignedManifest(layout.CheckFile(kReleaseManifestName),
                                       layout.CheckFile(kReleaseSignatureName), keys);
  if (!served.manifest) {
    ReadUnsignedServer(layout, served, adopt);
    return served;
  }
  served.newest = served.manifest->version;
  served.oldest = served.manifest->oldest;
  // Only the publication right after the served manifest can have stopped half-way; an older
  // pending manifest would vouch for files that were replaced since.
  try {
    auto pending = ReadSignedManifest(layout.CheckFile(kPendingManifestName),
                                      layout.CheckFile(kPendingSignatureName), keys);
    // Manifest 7 admits a pending 8; a pending 6 or 9 is ignored.
    if (pending && pending->serial == served.manifest->serial + 1) served.pending = pending;
  } catch (const PublishError&) {
    // Not ours: it vouches for nothing.
  }
  ServedCheck check(layout, served);
  // The checks only add faults, so they all run before ThrowFaults throws.
  check.CheckArchives();
  check.CheckPatcher();
  check.CheckSettings();
  check.CheckDeleteList();
  check.CheckIds();
  check.ThrowFaults();
  return served;
}

// Errors are ignored, so an absent file is fine. The manifest goes first: a stop between the two
// leaves at most a lone signature, which ReadSignedManifest treats as no pending manifest.
void RemovePendingManifest(const ServerLayout& layout) {
  std::error_code ignored;
  fs::remove(layout.CheckFile(kPendingManifestName), ignored);
  fs::remove(layout.CheckFile(kPendingSignatureName), ignored);
}

}  // namespace publish
