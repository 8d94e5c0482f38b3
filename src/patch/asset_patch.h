#pragma once
// Brings the game from the installed version to the target version: finds the chain of
// per-version archives (in the signed release, or by probing the patch server without one), then downloads and unpacks them one by one,
// advancing "patch.id" after each archive that is completely on disk.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "patch/ftp_mgr.h"
#include "patch/patch_version.h"
#include "patch/unpack_archive.h"

class ArchivePrefetch;
class VersionCommitter;
class PatchSession;
struct ReleaseManifest;

// The local file name of a version's archive: "%d-%08I64d.ftp" from the version.
std::wstring LocalArchiveName(PatchVersion version);
// That file in the game folder.
std::filesystem::path LocalArchivePath(PatchVersion version);

class AssetPatch {
 public:
  explicit AssetPatch(PatchSession& app) : app_(app) {}

  // Returns when the chain is applied; throws eThrowType otherwise: kFailed when no step exists
  // or an archive fails three times, kVersionMissing when a later step is missing, kCancelled
  // when the user cancels.
  void Do();

 private:
  struct PatchArchive {
    std::wstring name;  // relative to the data manager's base path
    PatchVersion version;
    std::uint64_t size = 0;
  };

  // The steps from the installed version to the target; `broken` when a step is missing.
  std::vector<PatchArchive> BuildChain(bool& broken);
  std::uint64_t TotalSize(const std::vector<PatchArchive>& chain);
  // With a signed release whose archives of the chain all have indexes, a chain of several steps
  // (or of one, when the game folder holds an older copy of a file with a chunked copy) fetches
  // each file's newest member alone, or its missing chunks, when that costs fewer bytes than the
  // archives: the
  // files are put in place and "patch.id" set to the target once. False, having changed nothing,
  // when the archives are to be applied one by one instead (also when the server does not answer
  // range requests).
  bool CatchUpByMembers(const std::vector<PatchArchive>& chain);
  // Downloads and unpacks one archive with up to three attempts: kFailed when all fail, kNoRoom
  // at once when its files do not fit on the disk (another download would not help). While it
  // unpacks, `next` (when there is one and the disk holds it too) downloads through `prefetch`.
  // Once `stop` is set, it unpacks no more and returns kFailed without another attempt.
  UnpackResult FetchAndApply(const PatchArchive& archive, const PatchArchive* next,
                             ArchivePrefetch& prefetch, bool& resourceFlag,
                             const std::atomic<bool>* stop);
  // Starts downloading `next` beside the unpacking of an archive whose files add `unpackRoom`
  // bytes, when the disk holds both; otherwise `next` is downloaded once the unpacking is done.
  void PrefetchIfRoom(const PatchArchive& next, std::uint64_t unpackRoom,
                      ArchivePrefetch& prefetch);
  // The archive's local file: the prefetched download when there is one, else a download now;
  // the bytes received (0: failed, the reason shown).
  // With a signed release, the file's SHA-256 goes to `sha256`.
  std::uint64_t Fetch(const PatchArchive& archive, const std::filesystem::path& local,
                      ArchivePrefetch& prefetch, std::string* sha256);
  // What the download of `step`'s archive may take: its signed size and the time that takes at
  // the slowest rate allowed; nothing without a signed release.
  DownloadBounds BoundsOf(PatchVersion step) const;
  // `name` as the patch server's path, for messages: "patch/1.0.2/GameData.zip".
  std::wstring ServerPath(const std::wstring& name) const;
  void ThrowIfCancelled() const;
  // Ends the run as a failure that names the reason once a version could not be committed.
  void ThrowIfCommitFailed(VersionCommitter& committer);

  PatchSession& app_;
  std::shared_ptr<const ReleaseManifest> release_;  // the verified release; null without keys
};
