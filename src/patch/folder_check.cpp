/*
 * Builds the list of files the game folder should hold after the installed chain of release
 * archives, and checks the folder against that list. FetchExpectedFiles sets the order of steps:
 * it verifies the release, picks the archives up to the installed version, connects, then calls
 * FetchInstalledFiles. FetchInstalledFiles fetches each archive's signed index through
 * FetchIndexes and DownloadIndex, merges the indexes with ExpectedFiles and drops what the signed
 * deletion list removes. FindDamagedFiles then judges every expected file with Judge on up to
 * eight threads. The session carries the shared state: the verified release, the download
 * managers, the cancel flag and the failure cause.
 */
#include "patch/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "common/log/throw_type.h"
#include "patch/connection_pool.h"
#include "patch/delete_list_lines.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/http_downloader.h"
#include "patch/identity_files.h"
#include "patch/member_fetch.h"
#include "patch/member_path.h"
#include "patch/patch_session.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/folder_beneath.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

// The list is asked for under this name and stored locally as "new_delete.txt", which is removed
// again once it has been read.
constexpr std::wstring_view kDeleteListName = L"delete.txt";
// As the clean-up before a game start bounds a list the manifest gives no size of.
constexpr std::uint64_t kMaxDeleteListBytes = 16 * 1024 * 1024;

// The file as the game sees it: through the folder opened beneath the game folder, so that a
// symbolic link planted on its way out of the folder does not make a file elsewhere count.
std::optional<FileFinding::Kind> Judge(const ExpectedFile& file, const platform::FolderFd& root) {
  // Member paths may carry backslashes. They are turned into forward slashes so that parent_path
  // and filename split them into folders on this platform.
  std::string relative = file.path;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path path = platform::ResolvePath(relative);
  // If a folder on the way cannot be opened beneath the root, the file counts as missing, not
  // damaged.
  const platform::FolderFd folder = platform::OpenFolderBeneath(root, path.parent_path(), false);
  if (!folder.valid()) return FileFinding::Kind::kMissing;
  const std::string leaf = path.filename().string();
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW reports a symbolic link at the leaf as a link, so the S_ISREG test below
  // counts it as damaged instead of following it.
  if (::fstatat(folder.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return FileFinding::Kind::kMissing;
  // The size is compared first, so a file of the wrong length is never read for hashing.
  if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != file.member.size)
    return FileFinding::Kind::kDamaged;
  // The file is hashed through the same opened folder, not through a path from the working
  // directory.
  if (platform::FileDigestHexAt(folder.get(), leaf, platform::DigestKind::kSha256) !=
      file.member.sha256) {
    return FileFinding::Kind::kDamaged;
  }
  return std::nullopt;
}

std::wstring Wide(const std::string& text) {
  return platform::Utf8ToWide(text);
}

// One index from `http`: its text once it is the signed one, else the reason.
std::optional<std::string> DownloadIndex(PatchSession& app, CHTTPDownloader& http,
                                         const ReleaseFile& signedIndex, std::wstring& why) {
  const std::wstring path = app.dataManager->RequestPath(Wide(signedIndex.path));
  // There are up to three attempts. A cancel stops further attempts, and `why` keeps the last
  // attempt's reason, which may be empty.
  for (int attempt = 1; attempt <= 3 && !app.cancelRequested; ++attempt) {
    if (!http.OpenRequest(path) || !http.SendRequest(0)) {
      why = Wide(http.LastError());
      continue;
    }
    const std::uint32_t status = http.QueryStatusCode();
    if (status != 200) {
      http.CloseRequest();
      why = L"server answered " + std::to_wstring(status) + L" for " + Wide(signedIndex.path);
      continue;
    }
    std::string text;
    std::vector<char> buffer(1 << 16);
    std::ptrdiff_t n = 0;
    // The read comes before the size test, so the loop stops only after the text first exceeds the
    // signed size. The text then holds at most that size plus one 64 KiB buffer, and the test
    // below refuses it.
    while ((n = http.ReadBody(buffer)) > 0 && text.size() <= signedIndex.size)
      text.append(buffer.data(), static_cast<std::size_t>(n));
    http.CloseRequest();
    // A transport error retries, and the text from this attempt is dropped.
    if (n < 0) {
      why = Wide(http.LastError());
      continue;
    }
    // A wrong size or hash is not retried. It marks the release as refused instead of counting as
    // a network failure.
    if (text.size() != signedIndex.size ||
        platform::DigestHex(platform::DigestKind::kSha256, text) != signedIndex.sha256) {
      app.releaseRefused = true;
      why = L"\"" + Wide(signedIndex.path) + L"\" is not the signed index";
      return std::nullopt;
    }
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ExpectedFile> ExpectedFiles(const std::vector<IndexedArchive>& archives) {
  std::vector<ExpectedFile> files;
  std::map<std::string, std::size_t> byName;  // where each name's newest copy is in `files`
  for (const IndexedArchive& archive : archives) {
    // For each member in index order, this gives where it ends at the latest; it is read by
    // position i below.
    const std::vector<std::uint64_t> ends = MemberEnds(archive.index, archive.size);
    for (std::size_t i = 0; i < archive.index.members.size(); ++i) {
      const IndexedMember& member = archive.index.members[i];
      // Archive names are 8-bit ANSI text. They are converted through wide text into the UTF-8
      // that the unpacker writes.
      std::string path = platform::WideToUtf8(platform::AnsiToWide(member.name));
      if (IsFolderMember(path) || CheckMemberName(path, 0) != MemberNameProblem::kNone) continue;
      ExpectedFile file{member.name, std::move(path), archive.version,
                        member,      archive.path,    ends[i]};
      // A later archive replaces the entry in place. The list therefore keeps the position of a
      // name's first appearance but holds the newest member. For example, a.dat in 1.0.0 and again
      // in 1.0.2 stays in its first slot with the size and hash from 1.0.2.
      const auto [it, inserted] = byName.try_emplace(NameKey(file.path), files.size());
      if (inserted) {
        files.push_back(std::move(file));
      } else {
        files[it->second] = std::move(file);
      }
    }
  }
  return files;
}

std::vector<FileFinding> FindDamagedFiles(const std::vector<ExpectedFile>& files) {
  std::vector<std::optional<FileFinding::Kind>> verdicts(files.size());
  // hardware_concurrency may report 0. The clamp gives between 1 and 8 workers.
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), 8));
  const platform::FolderFd root = platform::OpenRootFolder(".");
  std::vector<std::future<void>> running;
  // Each worker takes every `workers`-th file: each writes only its own verdicts.
  for (std::size_t first = 0; first < workers; ++first) {
    // The reference captures stay valid because every future is waited on below. For example, with
    // 3 workers and 7 files, worker 0 judges files 0, 3 and 6, and worker 1 judges files 1 and 4.
    running.push_back(std::async(std::launch::async, [&, first] {
      for (std::size_t i = first; i < files.size(); i += workers)
        verdicts[i] = Judge(files[i], root);
    }));
  }
  // get() also rethrows any exception thrown inside a worker.
  for (auto& worker : running) worker.get();
  std::vector<FileFinding> findings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The index i is kept so that a finding leads back to its ExpectedFile.
    if (verdicts[i]) findings.push_back({files[i].name, *verdicts[i], i});
  }
  return findings;
}

std::vector<IndexedArchive> FetchIndexes(PatchSession& app,
                                         const std::vector<const ReleaseArchive*>& archives) {
  // The vector is sized in advance so that each task writes only its own slot.
  std::vector<IndexedArchive> indexed(archives.size());
  std::mutex failureMutex;
  std::wstring failure;  // the first index's reason, guarded by failureMutex
  const bool fetched = RunOnConnections(
      *app.dataManager, archives.size(), [&](CHTTPDownloader& http, std::size_t i) {
        const ReleaseArchive& archive = *archives[i];
        std::wstring why;
        std::string fault;
        std::optional<ArchiveIndex> index;
        if (auto text = DownloadIndex(app, http, *archive.index, why)) {
          index = ParseArchiveIndex(*text, fault);
          if (!index) {
            // An index whose text matched its signed hash but does not parse also refuses the
            // release.
            app.releaseRefused = true;
            why = L"\"" + Wide(archive.index->path) + L"\": " + Wide(fault);
          }
        }
        if (!index) {
          std::lock_guard lock(failureMutex);
          if (failure.empty()) failure = why.empty() ? L"cannot fetch an index" : why;
          return false;
        }
        indexed[i] = {archive.version, archive.path, archive.size, std::move(*index)};
        return true;
      });
  // Cancel is checked first, so a cancelled fetch throws kCancelled instead of a failure.
  if (app.cancelRequested) throw eThrowType::kCancelled;
  if (!fetched) {
    app.SetFailureCause(failure.empty() ? L"cannot connect to the patch server" : failure);
    ThrowFailure("FetchIndexes", __LINE__, eThrowType::kFailed);
  }
  return indexed;
}

std::optional<std::vector<const ReleaseArchive*>> IndexedArchivesUpToInstalled(PatchSession& app) {
  const auto release = app.release();
  if (!release) {
    app.SetFailureCause(L"no signed release was verified");
    return std::nullopt;
  }
  const auto installed =
      platform::ReadFileBytes(platform::ResolvePath(identity::kInstalled), identity::kMaxFileBytes);
  const PatchVersion version = installed ? ParseIdVersion(*installed) : PatchVersion{};
  std::vector<const ReleaseArchive*> archives;
  for (const ReleaseArchive& archive : release->archives) {
    // Archives are taken in release order until the first one newer than the installed version. No
    // archive after that one is looked at.
    if (version < archive.version) break;
    if (!archive.index) {
      app.SetFailureCause(L"the signed release has no index of \"" + Wide(archive.path) + L"\"");
      return std::nullopt;
    }
    archives.push_back(&archive);
  }
  return archives;
}

std::vector<ExpectedFile> FetchInstalledFiles(PatchSession& app,
                                              const std::vector<const ReleaseArchive*>& archives) {
  std::vector<ExpectedFile> files = ExpectedFiles(FetchIndexes(app, archives));
  const auto release = app.release();
  // Without a signed hash for the deletion list, the files from the indexes are returned as they
  // are.
  if (!release || !release->deleteListSha256) return files;
  // What the signed deletion list removes before every game start is no file of the release.
  if (!ConnectPatchServer(app))
    ThrowFailure("FetchInstalledFiles", __LINE__, eThrowType::kNoConnection);
  CFTPMgr& manager = *app.infoManager;
  // The signed size, when given, bounds both the download and the read of the local copy;
  // otherwise the bound is 16 MiB.
  const std::uint64_t limit = release->deleteListSize.value_or(kMaxDeleteListBytes);
  std::string sha256;
  const bool fetched = manager.GetFile(kDeleteListName, L"new_delete.txt", false, &sha256,
                                       manager.Document(limit)) != 0;
  const fs::path local = platform::ResolvePath(std::wstring_view(L"new_delete.txt"));
  const auto list = fetched ? platform::ReadFileBytes(local, limit) : std::nullopt;
  // The local copy is removed whether or not it could be read.
  platform::RemoveFile(local);
  if (!list) ThrowFailure("FetchInstalledFiles", __LINE__, eThrowType::kFailed);
  // This is the SHA-256 that GetFile computed while receiving the list, compared with the signed
  // value.
  if (sha256 != *release->deleteListSha256) {
    RefuseRelease(app, L"\"delete.txt\" is not the signed deletion list");
  }
  // Every expected file that the list removes is dropped, so the check does not report it as
  // missing.
  std::erase_if(files,
                [&](const ExpectedFile& file) { return DeleteListRemoves(*list, file.path); });
  return files;
}

std::vector<ExpectedFile> FetchExpectedFiles(PatchSession& app) {
  if (!app.releaseKeys) {
    app.SetFailureCause(L"checking the game files needs a patcher that carries release keys");
    ThrowFailure("FetchExpectedFiles", __LINE__, eThrowType::kFailed);
  }
  // This runs first because IndexedArchivesUpToInstalled reads the release it leaves in the
  // session.
  CheckSignedRelease(app);
  const auto release = app.release();  // kept alive while `archives` point into it
  const auto archives = IndexedArchivesUpToInstalled(app);
  if (!archives) ThrowFailure("FetchExpectedFiles", __LINE__, eThrowType::kFailed);
  ConnectServer(app);
  std::vector<ExpectedFile> files = FetchInstalledFiles(app, *archives);
  app.dataManager->Reset();
  return files;
}
