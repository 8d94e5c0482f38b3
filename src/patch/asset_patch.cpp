#include "patch/asset_patch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/settings_catalogue.h"
#include "patch/archive_prefetch.h"
#include "patch/failure.h"
#include "patch/folder_check.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/member_fetch.h"
#include "patch/member_staging.h"
#include "patch/member_update.h"
#include "patch/patch_session.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "patch/unpack_archive.h"
#include "patch/version_committer.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_codec.h"

namespace {

constexpr size_t kUnpackBufferSize = 1 << 20;  // per unpacking worker
constexpr int kAttemptsPerArchive = 3;

std::wstring StepFolder(PatchVersion version) {
  return platform::Utf8ToWide(VersionText(version)) + L"\\";
}

}  // namespace

std::wstring LocalArchiveName(PatchVersion version) {
  const auto scrambled = static_cast<long long>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(version.value) ^ 0x411C20CFU));
  return platform::FormatPattern(L"%d-%08I64d.ftp",
                                 {scrambled, static_cast<long long>(version.value)});
}

std::filesystem::path LocalArchivePath(PatchVersion version) {
  return platform::ResolvePath(LocalArchiveName(version));
}

void AssetPatch::ThrowIfCancelled() const {
  if (app_.cancelRequested) throw eThrowType::kCancelled;
}

void AssetPatch::ThrowIfCommitFailed(VersionCommitter& committer) {
  if (!committer.failed()) return;
  (void)committer.Finish();  // its reason is complete once the helper thread has ended
  app_.SetFailureCause(platform::Utf8ToWide(committer.error()));
  ThrowFailure("AssetPatch::Do", __LINE__, eThrowType::kFailed);
}

void AssetPatch::Do() {
  app_.patchThreadState = 2;
  app_.SetStatusId(5);
  release_ = app_.release();
  bool broken = false;
  const std::vector<PatchArchive> chain = BuildChain(broken);
  if (chain.empty() && broken) ThrowFailure("AssetPatch::Do", __LINE__, eThrowType::kFailed);
  if (broken) throw eThrowType::kVersionMissing;

  if (CatchUpByMembers(chain)) return;

  app_.SetStatusId(10);
  app_.totalBytes = TotalSize(chain);
  app_.SetDownloadDoneBytes(0);
  app_.SetDownloadCurrentBytes(0);
  app_.prepareDoneBytes = 0;
  app_.prepareCurrentBytes = 0;
  app_.patchThreadState = 3;

  bool resourceFlag = false;
  std::uint64_t applied = 0;
  ArchivePrefetch prefetch(*app_.dataManager);
  // Waits for the pending version when it goes, so that a failure or a cancellation leaves with
  // that version committed or dropped, never half done.
  VersionCommitter committer(".");
  for (size_t k = 0; k < chain.size(); ++k) {
    const PatchArchive& archive = chain[k];
    ThrowIfCancelled();
    // No archive is unpacked once the version before it could not be committed.
    ThrowIfCommitFailed(committer);
    const PatchArchive* next = k + 1 < chain.size() ? &chain[k + 1] : nullptr;
    const UnpackResult result =
        FetchAndApply(archive, next, prefetch, resourceFlag, &committer.failed());
    if (result != UnpackResult::kDone) {
      // Stopped for the commit's failure: the archive is sound and stays for the next run.
      ThrowIfCommitFailed(committer);
      // An archive that did not fit stays for the next run, once the player has made room.
      if (result != UnpackResult::kNoRoom) platform::RemoveFile(LocalArchivePath(archive.version));
      ThrowFailure("AssetPatch::Do", __LINE__, eThrowType::kFailed);
    }
    applied += archive.size;
    app_.prepareDoneBytes = applied;
    app_.prepareCurrentBytes = 0;
    platform::RemoveFile(LocalArchivePath(archive.version));
    // The archive's files and the new "patch.id" reach the disk in one sync before "patch.id"
    // is renamed into place, so that even a power cut never leaves "patch.id" ahead of the
    // files; the next archive unpacks meanwhile. The rename becomes durable with the next sync;
    // a power cut before it brings back the older version, whose archive is applied again.
    auto installed = StageInstalledVersion(archive.version);
    if (!installed) {
      app_.SetFailureCause(L"cannot write a new \"patch.id\": " +
                           platform::Utf8ToWide(std::strerror(errno)));
      ThrowFailure("AssetPatch::Do", __LINE__, eThrowType::kFailed);
    }
    if (!committer.Commit(std::move(*installed))) ThrowIfCommitFailed(committer);
  }
  if (!committer.Finish()) ThrowIfCommitFailed(committer);
  StagingFolder::Discard();
  app_.layoutDirty = resourceFlag;
}

namespace {

// Whether the game folder holds a copy of a file that has a chunked copy: then that file costs
// its missing chunks, not its whole member.
bool HasLocalCopy(const ExpectedFile& file) {
  if (!file.member.blocks) return false;
  std::string relative = file.path;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  std::error_code error;
  return std::filesystem::is_regular_file(platform::ResolvePath(relative), error);
}

}  // namespace

bool AssetPatch::CatchUpByMembers(const std::vector<PatchArchive>& chain) {
  if (!release_ || chain.empty()) return false;
  std::vector<const ReleaseArchive*> archives;
  for (const PatchArchive& archive : chain) {
    const ReleaseArchive* signedArchive = release_->ArchiveOf(archive.version);
    if (signedArchive == nullptr || !signedArchive->index) return false;
    archives.push_back(signedArchive);
  }
  app_.SetStatusId(10);
  const std::vector<ExpectedFile> newest = ExpectedFiles(FetchIndexes(app_, archives));
  std::vector<MemberSource> sources;
  std::uint64_t chunkedBytes = 0;  // at least their headers
  for (const ExpectedFile& file : newest) {
    if (HasLocalCopy(file)) {
      chunkedBytes += file.member.blocks->headerSize;
    } else {
      sources.push_back({platform::Utf8ToWide(file.archive), file.member, file.end});
    }
  }
  // One archive is fetched whole unless a chunked copy spares most of a large file.
  if (chain.size() == 1 && chunkedBytes == 0) return false;
  const std::uint64_t memberBytes = chunkedBytes + RangeBytes(PlanRanges(std::move(sources)));
  std::uint64_t archiveBytes = 0;
  for (const PatchArchive& archive : chain) archiveBytes += archive.size;
  LogPrint("[%s] newest members %llu bytes, archives %llu bytes\n", "AssetPatch::CatchUpByMembers",
           static_cast<unsigned long long>(memberBytes),
           static_cast<unsigned long long>(archiveBytes));
  if (memberBytes >= archiveBytes) return false;
  // After a run that was stopped (its staging folder is still there), files it already put in
  // place are at their newest content and stay; otherwise every file is older than its newest
  // copy, and hashing them first would only cost time.
  std::vector<ExpectedFile> files;
  if (StagingFolder::Exists()) {
    for (const FileFinding& finding : FindDamagedFiles(newest))
      files.push_back(newest[finding.file]);
  } else {
    files = newest;
  }
  bool resourceFlag = false;
  if (UpdateFilesByMembers(app_, files, app_.targetVersion, false, resourceFlag) !=
      MemberUpdateResult::kDone) {
    return false;
  }
  app_.layoutDirty = resourceFlag;
  return true;
}

std::vector<AssetPatch::PatchArchive> AssetPatch::BuildChain(bool& broken) {
  std::vector<PatchArchive> chain;
  PatchVersion step{app_.installedVersion.load()};
  const PatchVersion target = app_.targetVersion;
  while (step != target) {
    step = step.NextBuild();
    // Steps stay in their major and minor version: a target beyond them is never reached, and
    // a server that answers every probe would keep the walk going for ever.
    if (step.high() != target.high() || step > target) {
      app_.SetFailureCause(L"the server's version " + platform::Utf8ToWide(VersionText(target)) +
                           L" cannot be reached from " +
                           platform::Utf8ToWide(VersionText(PatchVersion{app_.installedVersion})) +
                           L" one build at a time");
      ThrowFailure("AssetPatch::BuildChain", __LINE__, eThrowType::kFailed);
    }
    // The signed release lists every archive with its size: nothing to ask the server.
    if (release_) {
      const ReleaseArchive* signedArchive = release_->ArchiveOf(step);
      if (signedArchive == nullptr) {
        RefuseRelease(app_, L"the signed release has no archive for version " +
                                platform::Utf8ToWide(VersionText(step)));
      }
      chain.push_back({platform::Utf8ToWide(signedArchive->path), step, signedArchive->size});
      continue;
    }
    const std::wstring folder = StepFolder(step);
    const std::vector<std::wstring> names = {
        folder + std::wstring(settings::kGameDataArchive),
        folder + std::wstring(settings::kGameDataArchiveLower)};
    std::uint64_t size = 0;
    const int found = app_.dataManager->GetQueryFiles(size, names);
    ThrowIfCancelled();
    if (found < 0) {
      app_.SetStatus(L"%s " + platform::EscapePercent(folder), 19);
      app_.SetFailureCause(L"the patch server has no archive for version " +
                           platform::Utf8ToWide(VersionText(step)));
      broken = true;
      return chain;
    }
    chain.push_back({names[static_cast<size_t>(found)], step, size});
  }
  return chain;
}

std::uint64_t AssetPatch::TotalSize(const std::vector<PatchArchive>& chain) {
  if (chain.empty()) {
    app_.SetStatusId(30);
    return 0;
  }
  app_.SetStatusId(31);
  std::uint64_t total = 0;
  for (const PatchArchive& archive : chain) {
    ThrowIfCancelled();
    total += archive.size;
  }
  return total;
}

UnpackResult AssetPatch::FetchAndApply(const PatchArchive& archive, const PatchArchive* next,
                                       ArchivePrefetch& prefetch, bool& resourceFlag,
                                       const std::atomic<bool>* stop) {
  const std::filesystem::path local = LocalArchivePath(archive.version);
  const std::wstring shownName = platform::EscapePercent(archive.name);
  bool counted = false;    // the archive's bytes are in downloadDoneBytes
  bool notSigned = false;  // the last attempt's archive was not the signed one
  const ReleaseArchive* signedArchive = release_ ? release_->ArchiveOf(archive.version) : nullptr;
  for (int attempt = 0; attempt < kAttemptsPerArchive; ++attempt) {
    ThrowIfCancelled();
    notSigned = false;
    app_.SetStatus(L"%s " + shownName, 18);
    app_.stepFraction = 0.0f;
    std::string sha256;
    const std::uint64_t received =
        Fetch(archive, local, prefetch, signedArchive != nullptr ? &sha256 : nullptr);
    // A download cut short leaves only its partial file: there is nothing to unpack yet.
    std::error_code ec;
    if (received == 0 || !std::filesystem::is_regular_file(local, ec)) {
      app_.SetStatus(shownName + L" %s", 13);
      // More than the signed size: the server's archive is not the signed one.
      notSigned = signedArchive != nullptr && app_.dataManager->exceededBounds();
      continue;
    }
    // Checked as a damaged archive is: fetched again, and never unpacked.
    if (signedArchive != nullptr &&
        (received != signedArchive->size || sha256 != signedArchive->sha256)) {
      LogPrint("[%s] %s is not the signed archive (SHA-256 %s)\n", "AssetPatch::FetchAndApply",
               platform::WideToUtf8(archive.name).c_str(), sha256.c_str());
      app_.SetStatus(shownName + L" %s", 36);
      platform::RemoveFile(local);
      notSigned = true;
      continue;
    }
    app_.SetStatusId(12);
    if (received == archive.size && !counted) {
      app_.SetDownloadDoneBytes(app_.downloadDoneBytes + received);
      app_.SetDownloadCurrentBytes(0);
      counted = true;
    }
    if (*stop) return UnpackResult::kFailed;
    const auto prefetchNext = [&](std::uint64_t room) {
      if (next != nullptr) PrefetchIfRoom(*next, room, prefetch);
    };
    const UnpackResult result =
        UnpackArchive(app_, local, received, kUnpackBufferSize, resourceFlag, stop, prefetchNext);
    if (result != UnpackResult::kFailed || *stop) return result;
    ThrowIfCancelled();
    app_.SetStatus(shownName + L" %s", 36);
    // The next attempt fetches the archive again rather than unpacking the same bytes.
    platform::RemoveFile(local);
  }
  if (notSigned) {
    RefuseRelease(app_,
                  L"\"" + ServerPath(archive.name) + L"\" is not the archive the release signed");
  }
  return UnpackResult::kFailed;
}

void AssetPatch::PrefetchIfRoom(const PatchArchive& next, std::uint64_t unpackRoom,
                                ArchivePrefetch& prefetch) {
  const std::optional<std::uint64_t> free = app_.GameFolderFreeSpace();
  if (free && (*free < unpackRoom || *free - unpackRoom < next.size)) {
    LogPrint(
        "[%s] %s is downloaded once this archive is unpacked: %llu bytes free, %llu to "
        "unpack, %llu to download\n",
        "AssetPatch::PrefetchIfRoom", platform::WideToUtf8(next.name).c_str(),
        static_cast<unsigned long long>(*free), static_cast<unsigned long long>(unpackRoom),
        static_cast<unsigned long long>(next.size));
    return;
  }
  prefetch.Start(next.version, next.name, LocalArchivePath(next.version), release_ != nullptr,
                 BoundsOf(next.version));
}

std::wstring AssetPatch::ServerPath(const std::wstring& name) const {
  const std::wstring path = app_.dataManager->RequestPath(name);
  return path.substr(std::min(path.find_first_not_of(L'/'), path.size()));
}

std::uint64_t AssetPatch::Fetch(const PatchArchive& archive, const std::filesystem::path& local,
                                ArchivePrefetch& prefetch, std::string* sha256) {
  if (auto fetched = prefetch.Take(archive.version)) {
    if (fetched->received == 0) app_.dataManager->ErrorMsg(fetched->error);
    if (sha256 != nullptr) *sha256 = fetched->sha256;
    return fetched->received;
  }
  prefetch.Wait();  // the manager serves one download at a time
  return app_.dataManager->GetFileAt(archive.name, local, true, false, sha256,
                                     BoundsOf(archive.version));
}

DownloadBounds AssetPatch::BoundsOf(PatchVersion step) const {
  const ReleaseArchive* signedArchive = release_ ? release_->ArchiveOf(step) : nullptr;
  if (signedArchive == nullptr) return {};
  return DownloadBounds::Signed(signedArchive->size, app_.dataManager->timeouts.minimumRate);
}
