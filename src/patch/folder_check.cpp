#include "patch/folder_check.h"

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "common/log/throw_type.h"
#include "patch/failure.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/member_path.h"
#include "patch/patch_session.h"
#include "patch/release/release_check.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

// The key the unpacker's names meet under: "/" for "\", ASCII letters lowered.
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::optional<FileFinding::Kind> Judge(const ExpectedFile& file) {
  std::string relative = file.name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path path = platform::ResolvePath(relative);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return FileFinding::Kind::kMissing;
  if (!fs::is_regular_file(status)) return FileFinding::Kind::kDamaged;
  if (fs::file_size(path, error) != file.member.size || error) return FileFinding::Kind::kDamaged;
  const auto sha256 = platform::FileDigestHex(path, platform::DigestKind::kSha256);
  if (sha256 != file.member.sha256) return FileFinding::Kind::kDamaged;
  return std::nullopt;
}

std::wstring Wide(const std::string& text) {
  return platform::Utf8ToWide(text);
}

// The index of `archive`, fetched from the patch server and checked against its signed entry.
ArchiveIndex FetchIndex(PatchSession& app, const ReleaseArchive& archive) {
  const fs::path local = platform::ResolvePath(std::wstring_view(L"new_GameData.index.json"));
  std::string sha256;
  const DownloadBounds bounds =
      DownloadBounds::Signed(archive.index->size, app.dataManager->timeouts.minimumRate);
  const std::uint64_t received =
      app.dataManager->GetFileAt(Wide(archive.index->path), local, false, false, &sha256, bounds);
  const auto text =
      received != 0 ? platform::ReadFileBytes(local, kMaxArchiveIndexBytes) : std::nullopt;
  platform::RemoveFile(local);
  if (!text) ThrowFailure("FetchExpectedFiles", __LINE__, eThrowType::kFailed);
  if (sha256 != archive.index->sha256 || text->size() != archive.index->size) {
    RefuseRelease(app, L"\"" + Wide(archive.index->path) + L"\" is not the signed index");
  }
  std::string fault;
  auto index = ParseArchiveIndex(*text, fault);
  if (!index) RefuseRelease(app, L"\"" + Wide(archive.index->path) + L"\": " + Wide(fault));
  return std::move(*index);
}

}  // namespace

std::vector<ExpectedFile> ExpectedFiles(
    const std::vector<std::pair<PatchVersion, ArchiveIndex>>& indexes) {
  std::vector<ExpectedFile> files;
  std::map<std::string, std::size_t> byName;  // where each name's newest copy is in `files`
  for (const auto& [version, index] : indexes) {
    for (const IndexedMember& member : index.members) {
      if (IsFolderMember(member.name) ||
          CheckMemberName(member.name, 0) != MemberNameProblem::kNone) {
        continue;
      }
      const auto [it, inserted] = byName.try_emplace(NameKey(member.name), files.size());
      if (inserted) {
        files.push_back({member.name, version, member});
      } else {
        files[it->second] = {member.name, version, member};
      }
    }
  }
  return files;
}

std::vector<FileFinding> FindDamagedFiles(const std::vector<ExpectedFile>& files) {
  std::vector<std::optional<FileFinding::Kind>> verdicts(files.size());
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), 8));
  std::vector<std::future<void>> running;
  // Each worker takes every `workers`-th file: each writes only its own verdicts.
  for (std::size_t first = 0; first < workers; ++first) {
    running.push_back(std::async(std::launch::async, [&, first] {
      for (std::size_t i = first; i < files.size(); i += workers) verdicts[i] = Judge(files[i]);
    }));
  }
  for (auto& worker : running) worker.get();
  std::vector<FileFinding> findings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (verdicts[i]) findings.push_back({files[i].name, *verdicts[i]});
  }
  return findings;
}

std::vector<ExpectedFile> FetchExpectedFiles(PatchSession& app) {
  if (!app.releaseKeys) {
    app.SetFailureCause(L"checking the game files needs a patcher that carries release keys");
    ThrowFailure("FetchExpectedFiles", __LINE__, eThrowType::kFailed);
  }
  CheckSignedRelease(app);
  const auto release = app.release();
  const auto installed =
      platform::ReadFileBytes(platform::ResolvePath(identity::kInstalled), identity::kMaxFileBytes);
  const PatchVersion version = installed ? ParseIdVersion(*installed) : PatchVersion{};
  ConnectServer(app);
  std::vector<std::pair<PatchVersion, ArchiveIndex>> indexes;
  for (const ReleaseArchive& archive : release->archives) {
    if (version < archive.version) break;
    if (!archive.index) {
      app.SetFailureCause(L"the signed release has no index of \"" + Wide(archive.path) + L"\"");
      ThrowFailure("FetchExpectedFiles", __LINE__, eThrowType::kFailed);
    }
    indexes.emplace_back(archive.version, FetchIndex(app, archive));
  }
  app.dataManager->Reset();
  return ExpectedFiles(indexes);
}
