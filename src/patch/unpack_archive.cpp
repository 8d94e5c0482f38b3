#include "patch/unpack_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/log/log.h"
#include "patch/background_closer.h"
#include "patch/game_folder_index.h"
#include "patch/member_path.h"
#include "patch/patch_session.h"
#include "patch/replaced_file.h"
#include "patch/zip_file_io.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOperation = "UnpackArchive";
constexpr int kMsgUnpacking = 12;
constexpr std::wstring_view kMemberStatusPattern = L"%%s %s";
// Members from this size on are written largest first; smaller ones in archive order.
constexpr std::uint64_t kLargeMemberBytes = 1 << 20;
// How often a worker names the member it writes on the status line: an archive of thousands of
// small files would otherwise spend its time on the line's lock.
constexpr auto kStatusPeriod = std::chrono::milliseconds(50);
// Zip names are at most 65535 bytes; a shorter buffer would cut a name and put its file elsewhere.
constexpr size_t kNameBufferSize = 65536;
constexpr std::uint64_t kZip64SizeMarker = 0xFFFFFFFF;
constexpr unsigned kMaxWorkers = 8;
// How often the patch thread samples the unpacking rate while the workers run.
constexpr auto kSamplePeriod = std::chrono::milliseconds(100);

struct ZipCloser {
  // Also ends a member left open by a failure.
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

ZipHandle OpenZip(const fs::path& archive) {
  zlib_filefunc64_def io = WindowedReadFunctions();
  return ZipHandle(unzOpen2_64(archive.c_str(), &io));
}

// One member as the survey found it: where its entry is, what it holds, and the name it gets in
// the game folder. The name is converted from the archive's 8-bit text to the file system's UTF-8
// once, and judged in that converted form, because the conversion can change it (a leading UTF-8
// byte-order mark is dropped). The workers write under this name; they never read names again.
struct Member {
  unz64_file_pos position{};
  unz_file_info64 info{};
  std::string path;  // UTF-8, as judged
  const GameFolderIndex::Folder* folder = nullptr;
  // The file's name in `folder`, kept by the folder index; null for a folder member.
  const std::string* leaf = nullptr;
  bool listed = true;  // whether `folder` held `leaf` when it was read
};

// Why the archive failed: the first reason wins, later ones are only logged.
class Failure {
 public:
  explicit Failure(PatchSession& app) : app_(app) {}

  bool Report(const std::string& text) {
    RecordFirst(text);
    return false;
  }
  bool Report(const char* what, const std::string& detail) {
    return Report(detail.empty() ? std::string(what) : std::string(what) + " " + detail);
  }
  bool ReportWithError(const char* what, const std::string& detail) {
    const int error = errno;
    if (RecordFirst(std::string(what) + " " + detail + ": " + std::strerror(error)) &&
        (error == ENOSPC || error == EDQUOT)) {
      full_ = true;
    }
    return false;
  }
  bool failed() const { return failed_; }
  // The first failure was a full disk or an exhausted quota: the archive itself is sound.
  bool full() const { return full_; }

 private:
  // Logs the failure; true when it is the first, whose text becomes the run's reason.
  bool RecordFirst(const std::string& text) {
    LogPrint("[%s] %s\n", kOperation, text.c_str());
    if (failed_.exchange(true)) return false;
    app_.SetFailureCause(platform::Utf8ToWide(text));
    return true;
  }

  PatchSession& app_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> full_{false};
};

// Reads every member's entry, judges every name and sums the unpacked sizes; then resolves and
// creates every folder and settles every file's name, so that the workers share no look-up.
class ArchivePlan {
 public:
  ArchivePlan(PatchSession& app, Failure& failure) : app_(app), failure_(failure) {}

  [[nodiscard]] bool Survey(unzFile zip) {
    std::vector<char> name(kNameBufferSize);
    for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
      Member member;
      if (rc != UNZ_OK || unzGetFilePos64(zip, &member.position) != UNZ_OK ||
          unzGetCurrentFileInfo64(zip, &member.info, name.data(), name.size(), nullptr, 0, nullptr,
                                  0) != UNZ_OK) {
        return failure_.Report("cannot read the archive", "");
      }
      const std::string_view raw(name.data(),
                                 std::min<size_t>(member.info.size_filename, name.size()));
      member.path = platform::WideToUtf8(platform::AnsiToWide(raw));
      const MemberNameProblem problem =
          CheckMemberName(member.path, static_cast<std::uint32_t>(member.info.external_fa));
      if (problem != MemberNameProblem::kNone) {
        return failure_.Report("refused member name", "\"" + member.path + "\" (" +
                                                          DescribeMemberNameProblem(problem) + ")");
      }
      total_ = SaturatingAdd(total_, member.info.uncompressed_size);
      members_.push_back(std::move(member));
    }
    return true;
  }

  // Whether the unpacked members fit into the game folder's file system. A replaced file is
  // unlinked before its successor is written, so only the growth counts: each file's new size
  // less the room its old file gives back. Nothing is created to find that out.
  [[nodiscard]] bool FitsOnDisk() {
    room_ = RoomNeeded();
    const std::optional<std::uint64_t> free = app_.GameFolderFreeSpace();
    if (!free || *free >= room_) return true;
    app_.SetFailureCause(L"not enough disk space: " + MegabytesText(room_, true) + L" needed, " +
                         MegabytesText(*free, false) + L" free");
    LogPrint("[%s] not enough disk space: %llu bytes needed, %llu free\n", kOperation,
             static_cast<unsigned long long>(room_), static_cast<unsigned long long>(*free));
    return false;
  }

  // Creates the folders in archive order and settles the files' names. A name met twice is
  // written once, with the last member of that name, as writing them in order would leave it.
  [[nodiscard]] bool PlaceMembers(bool& resourceFlag) {
    // The index keeps one name per file of a folder: its address stands for the file.
    std::unordered_map<const std::string*, size_t> lastOfName;
    lastOfName.reserve(members_.size());
    for (size_t i = 0; i < members_.size(); ++i) {
      Member& member = members_[i];
      const std::string_view folderName = MemberFolder(member.path);
      if (IsResourceFolder(folderName)) resourceFlag = true;
      member.folder = folders_.Find(folderName);
      if (member.folder == nullptr)
        return failure_.Report("cannot create folder", std::string(folderName));
      if (IsFolderMember(member.path)) continue;
      const auto [leaf, listed] = folders_.FileName(
          *member.folder, std::string_view(member.path).substr(folderName.size()));
      member.leaf = &leaf;
      member.listed = listed;
      lastOfName[&leaf] = i;
    }
    for (const auto& [name, index] : lastOfName) order_.push_back(index);
    // Large members first, largest first, so that no worker is left with a big one at the end;
    // then the small ones in archive order, so that each worker's read-ahead window holds the
    // next members instead of being read again for every one of them.
    std::sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
      const std::uint64_t sizeA = members_[a].info.uncompressed_size;
      const std::uint64_t sizeB = members_[b].info.uncompressed_size;
      const bool largeA = sizeA >= kLargeMemberBytes;
      const bool largeB = sizeB >= kLargeMemberBytes;
      if (largeA != largeB) return largeA;
      return largeA ? sizeA > sizeB : a < b;
    });
    return true;
  }

  const std::vector<Member>& members() const { return members_; }
  const std::vector<size_t>& order() const { return order_; }
  std::uint64_t total() const { return total_; }
  std::uint64_t room() const { return room_; }

 private:
  // The bytes the members add to the file system. A name met twice counts once, with its last
  // member, where the folder exists already; in a folder still to be made every member counts.
  std::uint64_t RoomNeeded() {
    struct Replaced {
      std::uint64_t size;
      const GameFolderIndex::Folder* folder;
      bool listed;
    };
    std::unordered_map<const std::string*, Replaced> files;
    std::unordered_set<std::string_view> missingFolders;  // looked for once each
    std::uint64_t room = 0;
    for (const Member& member : members_) {
      if (IsFolderMember(member.path)) continue;
      const std::string_view folderName = MemberFolder(member.path);
      const std::uint64_t size = member.info.uncompressed_size;
      const GameFolderIndex::Folder* folder =
          missingFolders.contains(folderName) ? nullptr : folders_.Find(folderName, false);
      if (folder == nullptr) {
        missingFolders.insert(folderName);
        room = SaturatingAdd(room, size);
        continue;
      }
      const auto entry =
          folders_.FileName(*folder, std::string_view(member.path).substr(folderName.size()));
      files.insert_or_assign(&entry.name, Replaced{size, folder, entry.listed});
    }
    for (const auto& [name, file] : files) {
      const std::uint64_t freed = file.listed ? RoomGivenBack(file.folder->fd.get(), *name) : 0;
      room = SaturatingAdd(room, file.size > freed ? file.size - freed : 0);
    }
    return room;
  }

  // What unlinking `name` in `folder` gives back: a regular file's allocated bytes (no more than
  // its size), nothing for another kind of entry or for a file that another name still holds.
  static std::uint64_t RoomGivenBack(int folder, const std::string& name) {
    constexpr std::uint64_t kBlockBytes = 512;  // the unit of st_blocks
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_nlink > 1) {
      return 0;
    }
    return std::min(static_cast<std::uint64_t>(info.st_size),
                    static_cast<std::uint64_t>(info.st_blocks) * kBlockBytes);
  }

  static std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
  }
  static std::wstring MegabytesText(std::uint64_t bytes, bool roundUp) {
    constexpr std::uint64_t kMegabyte = 1'000'000;
    const std::uint64_t whole = bytes / kMegabyte + (roundUp && bytes % kMegabyte != 0 ? 1 : 0);
    return std::to_wstring(whole) + L" MB";
  }

  PatchSession& app_;
  Failure& failure_;
  std::vector<Member> members_;
  std::vector<size_t> order_;  // the files to write: large ones largest first, then the others
  std::uint64_t total_ = 0;
  std::uint64_t room_ = 0;   // what the files add to the disk (FitsOnDisk)
  GameFolderIndex folders_;  // owns the folders the members point to
};

// What the workers share: the next member to take, the bytes written, and whether to stop.
class Extraction {
 public:
  Extraction(PatchSession& app, const fs::path& archive, const ArchivePlan& plan, Failure& failure,
             const std::atomic<bool>* stop)
      : app_(app), archive_(archive), plan_(plan), failure_(failure), stop_(stop) {}

  // Runs on `workers` threads and returns when all have ended; `sample` is called on this
  // thread meanwhile, about ten times a second.
  template <typename Sample>
  bool Run(unsigned workers, size_t bufferSize, Sample sample) {
    if (workers == 1) {  // a small archive: no thread to start and wait for
      Work(bufferSize);
      sample();
      return !ShouldStop();
    }
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
      threads.emplace_back([this, bufferSize] {
        Work(bufferSize);
        std::lock_guard lock(mutex_);
        ++finished_;
        done_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    while (finished_ < workers) {
      done_.wait_for(lock, kSamplePeriod);
      lock.unlock();
      sample();
      lock.lock();
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    return !ShouldStop();
  }

 private:
  bool ShouldStop() const {
    return failure_.failed() || app_.cancelRequested || (stop_ != nullptr && *stop_);
  }

  // One worker: its own handle on the archive, its own buffer, and its own closer for the files
  // it replaces.
  void Work(size_t bufferSize) {
    const ZipHandle zip = OpenZip(archive_);
    if (!zip) {
      failure_.Report("cannot read the archive", "");
      return;
    }
    std::vector<char> buffer(bufferSize);
    BackgroundCloser oldFiles;
    std::chrono::steady_clock::time_point nextStatus{};
    for (size_t next = next_++; next < plan_.order().size() && !ShouldStop(); next = next_++) {
      const Member& member = plan_.members()[plan_.order()[next]];
      if (const auto now = std::chrono::steady_clock::now(); now >= nextStatus) {
        app_.SetStatus(
            platform::FormatPattern(kMemberStatusPattern,
                                    {platform::EscapePercent(platform::Utf8ToWide(member.path))}),
            kMsgUnpacking);
        nextStatus = now + kStatusPeriod;
      }
      if (!Extract(zip.get(), member, buffer, oldFiles)) return;
    }
  }

  bool Extract(unzFile zip, const Member& member, std::vector<char>& buffer,
               BackgroundCloser& oldFiles) {
    auto position = member.position;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
      return failure_.Report("cannot read member", member.path);
    // The member's path as the messages name it, formed only when one is shown (and keeping
    // errno for the message that quotes it).
    const auto shown = [&member] {
      const int error = errno;
      std::string path = (member.folder->path / *member.leaf).string();
      errno = error;
      return path;
    };
    ReplacedFile file;
    const unsigned executeBits =
        UnixExecuteBits(static_cast<std::uint32_t>(member.info.external_fa));
    if (!file.Create(member.folder->fd.get(), *member.leaf, executeBits, oldFiles, member.listed))
      return failure_.ReportWithError("cannot create file", shown());
    std::uint64_t memberWritten = 0;
    const auto piece = static_cast<unsigned>(std::min<size_t>(buffer.size(), INT_MAX));
    for (;;) {
      if (ShouldStop()) return false;
      const int n = unzReadCurrentFile(zip, buffer.data(), piece);
      if (n < 0) return failure_.Report("cannot read member", shown());
      if (n == 0) break;
      if (!file.Write({buffer.data(), static_cast<size_t>(n)}))
        return failure_.ReportWithError("cannot write", shown());
      memberWritten += static_cast<std::uint64_t>(n);
      PublishWritten(static_cast<std::uint64_t>(n));
    }
    // minizip compares the CRC only once the recorded size was read: data that ends early would
    // pass unnoticed. (A zip64 size shows as the 32-bit marker and cannot be compared.)
    const std::uint64_t recorded = member.info.uncompressed_size;
    if (recorded != kZip64SizeMarker && memberWritten != recorded)
      return failure_.Report("damaged member", shown());
    if (!file.Close()) return failure_.ReportWithError("cannot write", shown());
    // The CRC is compared here, once the whole member was read.
    return unzCloseCurrentFile(zip) == UNZ_OK || failure_.Report("CRC mismatch", shown());
  }

  void PublishWritten(std::uint64_t bytes) {
    const std::uint64_t written = written_ += bytes;
    if (plan_.total() != 0)
      app_.stepFraction =
          static_cast<float>(static_cast<double>(written) / static_cast<double>(plan_.total()));
  }

  PatchSession& app_;
  const fs::path& archive_;
  const ArchivePlan& plan_;
  Failure& failure_;
  const std::atomic<bool>* stop_;
  std::atomic<size_t> next_{0};
  std::atomic<std::uint64_t> written_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  unsigned finished_ = 0;  // guarded by mutex_
};

// The unpacking rate, sampled while the workers run. It counts archive (downloaded) bytes, not
// unpacked ones: the remaining-time estimate divides what is left of the archives by it.
class RateSampler {
 public:
  RateSampler(PatchSession& app, std::uint64_t downloadedBytes)
      : app_(app), downloadedBytes_(downloadedBytes), startTick_(platform::TickCount()) {}

  // The rate is the mean since the unpacking began: steady, and never the figure of a moment in
  // which the workers were still starting. Nothing is published before a byte was written.
  void Sample() {
    const float fraction = app_.stepFraction;
    const double delta = std::max(0.0, static_cast<double>(fraction) - lastFraction_);
    const auto processed =
        static_cast<std::uint64_t>(delta * static_cast<double>(downloadedBytes_));
    app_.prepareCurrentBytes += processed;
    processed_ += processed;
    lastFraction_ = fraction;
    // Unsigned difference: right across the tick counter's wrap-around.
    const std::uint32_t elapsed = platform::TickCount() - startTick_;
    if (processed_ > 0 && elapsed > 0) {
      app_.prepareRate = static_cast<float>(static_cast<double>(processed_) * 1000.0 / elapsed);
    }
  }

 private:
  PatchSession& app_;
  const std::uint64_t downloadedBytes_;
  const std::uint32_t startTick_;
  double lastFraction_ = 0.0;
  std::uint64_t processed_ = 0;
};

// Only the end record, with no member and no comment: minizip refuses to open it (it finds the
// record at offset 0, its own "not found" value).
bool IsEmptyZip(const fs::path& path) {
  constexpr std::string_view kEmptyEndRecord("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
  const auto bytes = platform::ReadFileBytes(path, kEmptyEndRecord.size());
  return bytes && *bytes == kEmptyEndRecord;
}

// Two workers per core, at most kMaxWorkers, and one for an archive too small to share: a worker
// waits on the file system (creating, unlinking, closing) about as long as it inflates.
unsigned WorkerCount(size_t files, std::uint64_t unpackedBytes) {
  constexpr std::uint64_t kWorthSharing = 4 * 1024 * 1024;
  if (unpackedBytes < kWorthSharing) return 1;
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<size_t>(files, 1, std::min(cores * 2, kMaxWorkers)));
}

}  // namespace

UnpackResult UnpackArchive(PatchSession& app, const fs::path& archivePath,
                           std::uint64_t downloadedBytes, std::size_t bufferSize,
                           bool& resourceFlag, const std::atomic<bool>* stop,
                           const std::function<void(std::uint64_t)>& beforeWriting) {
  constexpr auto kFailed = UnpackResult::kFailed;
  if (bufferSize == 0) return kFailed;
  Failure failure(app);
  ArchivePlan plan(app, failure);
  {
    const ZipHandle zip = OpenZip(archivePath);
    if (!zip) {
      if (IsEmptyZip(archivePath)) return UnpackResult::kDone;
      app.SetFailureCause(L"the downloaded file is no zip archive");
      return kFailed;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return kFailed;
    // A version that changes no file has an archive without members; that is no failure.
    if (global.number_entry == 0) return UnpackResult::kDone;
    if (!plan.Survey(zip.get())) return kFailed;
  }
  if (!plan.FitsOnDisk()) return UnpackResult::kNoRoom;
  if (!plan.PlaceMembers(resourceFlag)) return kFailed;
  if (beforeWriting) beforeWriting(plan.room());

  app.stepFraction = 0.0f;
  app.prepareCurrentBytes = 0;
  RateSampler rate(app, downloadedBytes);
  Extraction extraction(app, archivePath, plan, failure, stop);
  const bool extracted = extraction.Run(WorkerCount(plan.order().size(), plan.total()), bufferSize,
                                        [&rate] { rate.Sample(); });
  rate.Sample();
  if (extracted) return UnpackResult::kDone;
  return failure.full() ? UnpackResult::kNoRoom : kFailed;
}
