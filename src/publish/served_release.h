#pragma once
// What a web root holds of a release, and how far the operator's signature vouches for it.
// Before anything is signed, every file the last signed manifest names must be served exactly as
// signed, and the check folder must serve nothing that no manifest signed: someone who can write
// the web root but holds no key must never get a file signed.
//
// A publication writes its signed manifest beside the served one first (".release.json.pending"
// and ".release.sig.pending") and removes it when its files are all in place. When it stops
// half-way, the files it already renamed in match that pending manifest, which counts as signed
// as long as its serial is the next one: running the publication again (or a refresh) finishes
// it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/release/release_manifest.h"
#include "publish/server_layout.h"

namespace publish {

inline constexpr std::string_view kPendingManifestName = ".release.json.pending";
inline constexpr std::string_view kPendingSignatureName = ".release.sig.pending";

struct SignedDeleteList {
  std::string sha256;
  std::optional<std::uint64_t> size;
};

struct ServedRelease {
  std::optional<ReleaseManifest> manifest;  // "release.json", verified whatever its expiry
  std::optional<ReleaseManifest> pending;   // a publication's that stopped half-way, verified
  // The newest and oldest versions of the last complete publication (the manifest's; on a server
  // without one, its ids'; 0.0.0 and nothing when nothing was published).
  PatchVersion newest;
  std::optional<PatchVersion> oldest;
  // The ids as served, vouched for by the manifest or the pending one.
  PatchVersion servedNewest;
  PatchVersion servedOldest;
  // The signed entries that the served files match, the manifest's before the pending one's.
  std::vector<ReleaseArchive> archives;
  std::optional<ReleasePatcher> patcher;
  std::optional<ReleaseSettings> settings;
  std::optional<SignedDeleteList> deleteList;

  const ReleaseArchive* ArchiveOf(PatchVersion step) const;
  // The serial of the next manifest; throws PublishError when it would not grow.
  std::uint64_t NextSerial() const;
};

// Reads the served release and checks it against what `keys` signed. Throws PublishError
// (kExitDataError) naming every difference: a manifest or pending manifest that no key of `keys`
// signed, a named file missing or changed, ids that match neither, a file the check folder serves
// that nothing signed. `adopt` accepts a server without any signed manifest as it is (its files
// are then the caller's to hash); with a manifest it changes nothing.
ServedRelease ReadServedRelease(const ServerLayout& layout, const std::vector<std::string>& keys,
                                bool adopt);

// Removes a pending manifest once the publication it belongs to is complete.
void RemovePendingManifest(const ServerLayout& layout);

}  // namespace publish
