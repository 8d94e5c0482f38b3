/*
 * Brings chosen game files to their signed content by fetching only the archive members that hold
 * it, for a repair or a version catch-up. UpdateFilesByMembers dedupes files by SHA-256, skips
 * contents already staged, and checks free space. It stages files with chunked copies first and
 * fetches the rest with range requests, falling back to whole archives when the server ignores
 * ranges and the caller allows it. Only once everything is staged does PlaceFiles rename files
 * into the game folder; syncs come before and after the new "patch.id" is committed.
 * RepairGameFiles supplies the missing or damaged files.
 */
#include "patch/member_update.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "patch/asset_patch.h"
#include "patch/block_update.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/game_folder_index.h"
#include "patch/identity_files.h"
#include "patch/member_fetch.h"
#include "patch/member_path.h"
#include "patch/member_staging.h"
#include "patch/member_stream.h"
#include "patch/patch_session.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace {

std::wstring Wide(const std::string& text) {
  return platform::Utf8ToWide(text);
}

// Sets the failure cause the caller reports, then throws; it never returns.
[[noreturn]] void Fail(PatchSession& app, const std::wstring& cause, int line) {
  app.SetFailureCause(cause);
  ThrowFailure("UpdateFilesByMembers", line, eThrowType::kFailed);
}

// The members of `ranges` read from whole archives downloaded the plain way, for a server that
// ignores range requests. Each archive is checked against its signed SHA-256 first.
void StageFromWholeArchives(PatchSession& app, const StagingFolder& staging,
                            const std::vector<MemberRange>& ranges) {
  const auto release = app.release();
  std::map<std::wstring, const ReleaseArchive*> archives;
  for (const MemberRange& range : ranges) {
    // When several signed archives share the path, the last one found is used.
    const ReleaseArchive*& signedArchive = archives[range.archive];
    for (const ReleaseArchive& archive : release->archives)
      if (Wide(archive.path) == range.archive) signedArchive = &archive;
    if (signedArchive == nullptr)
      Fail(app, L"the signed release has no \"" + range.archive + L"\"", __LINE__);
  }
  // The progress counts what is downloaded now: the whole archives.
  std::uint64_t total = 0;
  // The map is ordered by archive name, so archives are downloaded in that order whatever order
  // the ranges came in.
  for (const auto& [name, signedArchive] : archives) total += signedArchive->size;
  app.totalBytes = total;
  std::uint64_t done = 0;
  for (const auto& [name, signedArchive] : archives) {
    app.SetDownloadDoneBytes(done);
    const std::filesystem::path local = LocalArchivePath(signedArchive->version);
    std::string sha256;
    const std::uint64_t received = app.dataManager->GetFileAt(
        name, local, true, false, &sha256,
        DownloadBounds::Signed(signedArchive->size, app.dataManager->timeouts.minimumRate));
    // A count of 0 is taken as a failed download; any other count must equal the signed size.
    if (received == 0) ThrowFailure("StageFromWholeArchives", __LINE__, eThrowType::kFailed);
    // A mismatched archive is deleted and marks the release refused before any member is read from
    // it.
    if (received != signedArchive->size || sha256 != signedArchive->sha256) {
      platform::RemoveFile(local);
      app.releaseRefused = true;
      Fail(app, L"\"" + name + L"\" is not the archive the release signed", __LINE__);
    }
    std::ifstream file(local, std::ios::binary);
    for (const MemberRange& range : ranges) {
      if (range.archive != name) continue;
      for (const IndexedMember& member : range.members) {
        // clear() resets any end-of-file state an earlier read left, so that seekg is not blocked
        // by it.
        file.clear();
        file.seekg(static_cast<std::streamoff>(member.offset));
        ArchiveByteStream stream(
            [&](std::span<char> out) -> std::ptrdiff_t {
              file.read(out.data(), static_cast<std::streamsize>(out.size()));
              // A short read returns its count; only a read that got nothing reports the end (0)
              // or a failure (-1).
              return file.gcount() > 0 ? file.gcount() : (file.bad() ? -1 : 0);
            },
            member.offset);
        std::string why;
        const MemberStreamResult result = StageMember(staging, stream, member, why);
        if (result == MemberStreamResult::kDone) continue;
        // Only a member unlike its signed content marks the release refused; a transport or write
        // failure does not.
        app.releaseRefused = result == MemberStreamResult::kNotSigned;
        Fail(app, L"\"" + Wide(member.name) + L"\" of \"" + name + L"\" " + Wide(why), __LINE__);
      }
    }
    file.close();
    // The whole archive is removed once its members are staged, and progress then counts its full
    // size.
    platform::RemoveFile(local);
    done += signedArchive->size;
  }
}

// Stages the files of `chunked` from their chunked copies and the game folder's copies of them;
// each one that cannot be joins `sources`, to be fetched whole. False when the server does not
// answer range requests (every file left then joins `sources`).
bool StageChunkedFiles(PatchSession& app, const StagingFolder& staging,
                       const std::vector<const ExpectedFile*>& chunked,
                       std::vector<MemberSource>& sources) {
  ChunkProgress progress;
  bool ranged = true;
  for (const ExpectedFile* file : chunked) {
    // After the first kNoRanges, no more chunked attempts are made: every later file is treated as
    // kWhole and joins sources.
    const ChunkUpdateResult result =
        ranged ? StageFromChunks(app, staging, *file, progress) : ChunkUpdateResult::kWhole;
    if (result == ChunkUpdateResult::kStaged) continue;
    if (result == ChunkUpdateResult::kNoRanges) ranged = false;
    sources.push_back({Wide(file->archive), file->member, file->end});
  }
  // The chunk bytes fetched become the done count, which the later total builds on.
  app.SetDownloadDoneBytes(progress.fetched);
  app.SetDownloadCurrentBytes(0);
  return ranged;
}

// Puts every staged file of `files` in its place beneath the game folder.
void PlaceFiles(PatchSession& app, const StagingFolder& staging,
                const std::vector<ExpectedFile>& files, bool& resourceFlag) {
  GameFolderIndex folders;
  std::map<std::string, std::size_t> namesLeft;  // of each content, to be placed
  // Counts the names of each content, so the last file of a content gets the staged file and each
  // earlier one gets a copy. For two files with one SHA-256, a copy is placed first, then the
  // original.
  for (const ExpectedFile& file : files) ++namesLeft[file.member.sha256];
  for (const ExpectedFile& file : files) {
    const std::string_view folderName = MemberFolder(file.path);
    // Set for any file in a resource folder, before its placement succeeds.
    if (IsResourceFolder(folderName)) resourceFlag = true;
    const GameFolderIndex::Folder* folder = folders.Find(folderName);
    if (folder == nullptr) {
      Fail(app,
           L"cannot make the folder of \"" + Wide(file.path) +
               L"\" beneath the game folder (a file or a link out of it is in the way)",
           __LINE__);
    }
    const auto entry =
        folders.FileName(*folder, std::string_view(file.path).substr(folderName.size()));
    std::string why;
    // Decremented before placing; a failed placement throws, so no later name is placed.
    const bool lastName = --namesLeft[file.member.sha256] == 0;
    if (!staging.Place(file.member.sha256, folder->fd.get(), entry.name, file.member.executable,
                       lastName, why)) {
      Fail(app, L"\"" + Wide(file.path) + L"\": " + Wide(why), __LINE__);
    }
  }
}

}  // namespace

MemberUpdateResult UpdateFilesByMembers(PatchSession& app, const std::vector<ExpectedFile>& files,
                                        std::optional<PatchVersion> version, bool wholeArchives,
                                        bool& resourceFlag) {
  // With no files and no version there is nothing to stage, place or record.
  if (files.empty() && !version) return MemberUpdateResult::kDone;
  // Opened before anything is written, so that its sync reports every write-back error since.
  platform::FileSystemSync sync(".");
  StagingFolder staging;
  if (!staging.valid()) {
    Fail(app,
         L"cannot make the folder \"" + Wide(std::string(kStagingFolderName)) +
             L"\" in the game folder: " + Wide(std::strerror(errno)),
         __LINE__);
  }
  // One fetch per content: files of equal content share it.
  std::set<std::string> wanted;
  std::vector<MemberSource> sources;
  std::vector<const ExpectedFile*> chunked;  // files with a chunked copy: tried chunk by chunk
  std::uint64_t room = 0;
  for (const ExpectedFile& file : files) {
    // Contents that a stopped earlier run left staged, verified by Has, are neither fetched again
    // nor counted in room.
    if (!wanted.insert(file.member.sha256).second) continue;
    if (staging.Has(file.member.sha256, file.member.size)) continue;
    room += file.member.size;
    if (file.member.blocks) {
      chunked.push_back(&file);
    } else {
      sources.push_back({Wide(file.archive), file.member, file.end});
    }
  }
  const std::optional<std::uint64_t> free = app.GameFolderFreeSpace();
  // An unknown free space skips the check. The need is rounded up to whole megabytes and the free
  // space down: 1 byte needed shows as 1 MB.
  if (free && *free < room) {
    Fail(app,
         L"not enough disk space: " + std::to_wstring((room + (1 << 20) - 1) >> 20) +
             L" MB needed, " + std::to_wstring(*free >> 20) + L" MB free",
         __LINE__);
  }
  // This first total counts only the members to be fetched whole; chunked files are not included
  // yet.
  app.totalBytes = RangeBytes(PlanRanges(sources));
  app.SetDownloadDoneBytes(0);
  app.SetDownloadCurrentBytes(0);
  app.prepareDoneBytes = 0;
  app.prepareCurrentBytes = 0;
  app.patchThreadState = 3;
  const bool ranged = StageChunkedFiles(app, staging, chunked, sources);
  const std::vector<MemberRange> ranges = PlanRanges(std::move(sources));
  // Chunk bytes already fetched, plus the ranges that remain, which include files that fell back
  // from chunks.
  app.totalBytes = app.downloadDoneBytes + RangeBytes(ranges);
  LogPrint("[%s] %zu files to bring to their signed content: %zu range requests, %llu bytes\n",
           "UpdateFilesByMembers", files.size(), ranges.size(),
           static_cast<unsigned long long>(app.totalBytes.load()));
  // When ranged is false the fetch is not tried, because the server already refused ranges for
  // chunks.
  switch (ranged ? FetchMembers(app, staging, ranges) : MemberFetchResult::kNoRanges) {
    case MemberFetchResult::kDone:
      break;
    case MemberFetchResult::kNoRanges:
      // Without permission to fetch whole archives, the staged files are removed and the caller
      // learns that ranges are refused.
      if (!wholeArchives) {
        staging.Clear();
        return MemberUpdateResult::kNoRanges;
      }
      StageFromWholeArchives(app, staging, ranges);
      break;
    case MemberFetchResult::kFailed:
      ThrowFailure("UpdateFilesByMembers", __LINE__, eThrowType::kFailed);
  }
  app.SetDownloadDoneBytes(app.totalBytes);
  app.SetDownloadCurrentBytes(0);
  app.SetStatusId(12);
  PlaceFiles(app, staging, files, resourceFlag);
  // The new version file is written aside now but committed only after the placed files are
  // synced.
  std::optional<platform::StagedFile> installed =
      version ? StageInstalledVersion(*version) : std::nullopt;
  if (version) {
    if (!installed)
      Fail(app, L"cannot write a new \"patch.id\": " + Wide(std::strerror(errno)), __LINE__);
  }
  // The files (and the new "patch.id") reach the disk before "patch.id" names their version.
  if (!sync.Sync())
    Fail(app, L"the game files cannot be written to the disk: " + Wide(std::strerror(errno)),
         __LINE__);
  // The second sync makes the committed "patch.id" durable before the staging folder is removed.
  if (installed && (!installed->Commit() || !sync.Sync())) {
    Fail(app, L"cannot put the new \"patch.id\" in place: " + Wide(std::strerror(errno)), __LINE__);
  }
  staging.Clear();
  app.prepareDoneBytes = app.totalBytes.load();
  return MemberUpdateResult::kDone;
}

bool RepairGameFiles(PatchSession& app) {
  if (!app.releaseKeys || !app.release()) return false;
  const auto release = app.release();
  const auto archives = IndexedArchivesUpToInstalled(app);
  // A missing index does not fail the run: the cause is logged and cleared, and false means no
  // repair took place.
  if (!archives) {
    LogPrint("[%s] no repair: %s\n", "RepairGameFiles",
             platform::WideToUtf8(app.failureCause()).c_str());
    app.SetFailureCause(L"");
    return false;
  }
  ConnectServer(app);
  app.patchThreadState = 2;
  app.SetStatusId(5);
  const std::vector<ExpectedFile> expected = FetchInstalledFiles(app, *archives);
  const std::vector<FileFinding> findings = FindDamagedFiles(expected);
  std::vector<ExpectedFile> damaged;
  for (const FileFinding& finding : findings) {
    LogPrint("[%s] %s: %s\n", "RepairGameFiles",
             finding.kind == FileFinding::Kind::kMissing ? "missing" : "damaged",
             finding.name.c_str());
    damaged.push_back(expected[finding.file]);
  }
  // The call below passes wholeArchives true, so every path returns kDone or throws, and its
  // result can be dropped. It sets resourceFlag when a replaced file lies in a resource folder.
  bool resourceFlag = false;
  (void)UpdateFilesByMembers(app, damaged, std::nullopt, true, resourceFlag);
  if (resourceFlag) app.layoutDirty = true;
  LogPrint("[%s] %zu of %zu files repaired\n", "RepairGameFiles", damaged.size(), expected.size());
  return true;
}
