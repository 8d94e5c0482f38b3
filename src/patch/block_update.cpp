#include "patch/block_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "patch/chunk_fetch.h"
#include "patch/chunked_header.h"
#include "patch/folder_check.h"
#include "patch/local_chunks.h"
#include "patch/member_staging.h"
#include "patch/patch_session.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/folder_beneath.h"
#include "platform/text_codec.h"

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::wstring Wide(const std::string& text) { return platform::Utf8ToWide(text); }

// The game folder's copy of `file` as the game sees it (through folders opened beneath the game
// folder, never through a link out of it); -1 when there is none or it is no regular file.
int OpenLocalCopy(const ExpectedFile& file) {
  std::string relative = file.path;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::filesystem::path path = platform::ResolvePath(relative);
  const platform::FolderFd root = platform::OpenRootFolder(".");
  const platform::FolderFd folder = platform::OpenFolderBeneath(root, path.parent_path(), false);
  if (!folder.valid()) return -1;
  const int fd = ::openat(folder.get(), path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the staged copy begins with the header the index signs.
bool HeaderIsSigned(int fd, const BlockCopy& copy) {
  return platform::DescriptorDigestHex(fd, platform::DigestKind::kSha256, copy.headerSize) ==
         copy.headerSha256;
}

class ChunkUpdate {
 public:
  ChunkUpdate(PatchSession& app, const StagingFolder& staging, const ExpectedFile& file,
              ChunkProgress& progress)
      : app_(app), staging_(staging), file_(file), copy_(*file.member.blocks),
        copyName_(file.member.sha256 + ".zck"), progress_(progress) {}

  ChunkUpdateResult Run() {
    local_.fd = OpenLocalCopy(file_);
    if (local_.fd < 0) return ChunkUpdateResult::kWhole;  // nothing to build from
    staged_.fd = staging_.Open(copyName_, O_RDWR | O_CREAT);
    if (staged_.fd < 0) return Whole(L"the staging folder cannot hold its chunks");
    if (const auto result = FetchHeader()) return *result;
    std::string why;
    header_ = ChunkedHeader::Read(staged_.fd, copy_.headerSize, copy_.size, file_.member.size, why);
    if (!header_) return Drop(Wide(why));
    const auto found = FindLocalChunks(*header_, local_.fd, app_.cancelRequested);
    if (app_.cancelRequested) throw eThrowType::kCancelled;
    if (!found) return Whole(L"its local copy cannot be read");
    localOffsets_ = *found;
    if (const auto result = FetchMissingChunks()) return *result;
    return Build();
  }

 private:
  ChunkUpdateResult Whole(const std::wstring& why) {
    LogPrint("[%s] %s: %s; fetching it whole\n", "StageFromChunks", file_.path.c_str(),
             platform::WideToUtf8(why).c_str());
    return ChunkUpdateResult::kWhole;
  }

  // The staged copy is of no use to a next run either.
  ChunkUpdateResult Drop(const std::wstring& why) {
    staging_.Remove(copyName_);
    return Whole(why);
  }

  // The header, kept from a stopped run when it is still the signed one; nothing once it is there.
  std::optional<ChunkUpdateResult> FetchHeader() {
    if (HeaderIsSigned(staged_.fd, copy_)) return Size();
    if (::ftruncate(staged_.fd, 0) != 0) return Whole(L"its staged copy cannot be written");
    const std::vector<FileChunk> header{{0, copy_.headerSize, 0, 0}};
    const std::vector<ChunkRange> range{{0, copy_.headerSize - 1, {0}}};
    app_.totalBytes += copy_.headerSize;
    std::wstring why;
    switch (FetchChunkRanges(app_, Wide(copy_.path), header, range, staged_.fd, progress_, why)) {
      case ChunkFetchResult::kDone:
        break;
      case ChunkFetchResult::kNoRanges:
        LogPrint("[%s] %s: %s\n", "StageFromChunks", file_.path.c_str(),
                 platform::WideToUtf8(why).c_str());
        staging_.Remove(copyName_);
        return ChunkUpdateResult::kNoRanges;
      case ChunkFetchResult::kFailed:
        return Whole(why);
    }
    if (!HeaderIsSigned(staged_.fd, copy_)) return Drop(L"the chunked copy's header is not the signed one");
    return Size();
  }

  // The staged copy spans the whole chunked copy (holes where chunks are not fetched), so that
  // libzck finds every chunk at its place.
  std::optional<ChunkUpdateResult> Size() {
    if (::ftruncate(staged_.fd, static_cast<off_t>(copy_.size)) != 0)
      return Whole(L"its staged copy cannot be written");
    return std::nullopt;
  }

  std::vector<std::size_t> MissingChunks() const {
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < header_->chunks().size(); ++i) {
      if (!localOffsets_[i] && !header_->HasChunk(i)) missing.push_back(i);
    }
    return missing;
  }

  // Chunks the local copy lacks and no stopped run fetched; a chunk the server sent otherwise
  // than signed is asked for once more.
  std::optional<ChunkUpdateResult> FetchMissingChunks() {
    std::vector<std::size_t> missing = MissingChunks();
    for (int round = 0; round < 2 && !missing.empty(); ++round) {
      const std::vector<ChunkRange> ranges = PlanChunkRanges(header_->chunks(), missing);
      app_.totalBytes += ChunkRangeBytes(ranges);
      LogPrint("[%s] %s: %zu of %zu chunks to fetch, %zu requests\n", "StageFromChunks",
               file_.path.c_str(), missing.size(), header_->chunks().size(), ranges.size());
      std::wstring why;
      switch (FetchChunkRanges(app_, Wide(copy_.path), header_->chunks(), ranges, staged_.fd,
                               progress_, why)) {
        case ChunkFetchResult::kDone:
          break;
        case ChunkFetchResult::kNoRanges:
          return ChunkUpdateResult::kNoRanges;
        case ChunkFetchResult::kFailed:
          return Whole(why);
      }
      missing = MissingChunks();
    }
    if (!missing.empty()) return Drop(L"the server's chunks are not the signed ones");
    return std::nullopt;
  }

  // The new file, chunk after chunk, checked against its signed SHA-256 before it is kept.
  ChunkUpdateResult Build() {
    StagingFolder::Part part(staging_, file_.member.sha256);
    if (!part.valid()) return Whole(L"the staging folder cannot hold it");
    platform::Digest digest(platform::DigestKind::kSha256);
    std::vector<char> bytes;
    for (std::size_t i = 0; i < header_->chunks().size(); ++i) {
      if (app_.cancelRequested) throw eThrowType::kCancelled;
      const FileChunk& chunk = header_->chunks()[i];
      if (localOffsets_[i]) {
        bytes.resize(chunk.size);
        if (::pread(local_.fd, bytes.data(), bytes.size(), static_cast<off_t>(*localOffsets_[i])) !=
            static_cast<ssize_t>(bytes.size())) {
          return Whole(L"its local copy cannot be read");
        }
      } else if (!header_->InflateChunk(i, bytes)) {
        return Drop(L"a fetched chunk does not inflate");
      }
      if (!part.Write({bytes.data(), bytes.size()})) return Whole(L"it cannot be written");
      digest.Update({bytes.data(), bytes.size()});
    }
    if (digest.HexDigest() != file_.member.sha256)
      return Drop(L"the file built from chunks is not the signed one");
    if (!part.Keep()) return Whole(L"it cannot be written");
    staging_.Remove(copyName_);
    return ChunkUpdateResult::kStaged;
  }

  PatchSession& app_;
  const StagingFolder& staging_;
  const ExpectedFile& file_;
  const BlockCopy& copy_;
  const std::string copyName_;
  ChunkProgress& progress_;
  Fd local_;
  Fd staged_;  // declared before header_, which reads from it, so that it closes after
  std::unique_ptr<ChunkedHeader> header_;
  std::vector<std::optional<std::uint64_t>> localOffsets_;
};

}  // namespace

ChunkUpdateResult StageFromChunks(PatchSession& app, const StagingFolder& staging,
                                  const ExpectedFile& file, ChunkProgress& progress) {
  if (!file.member.blocks) return ChunkUpdateResult::kWhole;
  return ChunkUpdate(app, staging, file, progress).Run();
}
