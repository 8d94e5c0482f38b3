#include "patch/unpack_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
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
// Zip names are at most 65535 bytes; a shorter buffer would cut a name and put its file elsewhere.
constexpr size_t kNameBufferSize = 65536;
constexpr std::uint64_t kZip64SizeMarker = 0xFFFFFFFF;

struct ZipCloser {
  // Also ends a member left open by a failure.
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

enum class Step { kNext, kEnd, kError };

Step NextMember(unzFile zip) {
  const int rc = unzGoToNextFile(zip);
  if (rc == UNZ_OK) return Step::kNext;
  return rc == UNZ_END_OF_LIST_OF_FILE ? Step::kEnd : Step::kError;
}

// The current member's information, and its name as it becomes a path: converted from the
// archive's 8-bit text to the file system's UTF-8. The name is judged in that converted form,
// because the conversion can change it (a leading UTF-8 byte-order mark is dropped).
class MemberInfo {
 public:
  [[nodiscard]] bool Read(unzFile zip) {
    if (unzGetCurrentFileInfo64(zip, &info, buffer_.data(), buffer_.size(), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      return false;
    const std::string_view raw(buffer_.data(),
                               std::min<size_t>(info.size_filename, buffer_.size()));
    wideName = platform::AnsiToWide(raw);
    path = platform::WideToUtf8(wideName);
    return true;
  }
  MemberNameProblem Problem() const {
    return CheckMemberName(path, static_cast<std::uint32_t>(info.external_fa));
  }

  unz_file_info64 info{};
  std::wstring wideName;
  std::string path;

 private:
  std::vector<char> buffer_ = std::vector<char>(kNameBufferSize);
};

// Only the end record, with no member and no comment: minizip refuses to open it (it finds the
// record at offset 0, its own "not found" value).
bool IsEmptyZip(const fs::path& path) {
  constexpr std::string_view kEmptyEndRecord("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
  const auto bytes = platform::ReadFileBytes(path, kEmptyEndRecord.size());
  return bytes && *bytes == kEmptyEndRecord;
}

// The unpacking rate, sampled after each member. It counts archive (downloaded) bytes, not
// unpacked ones: the remaining-time estimate divides what is left of the archives by it.
class RateSampler {
 public:
  RateSampler(PatchSession& app, std::uint64_t downloadedBytes)
      : app_(app), downloadedBytes_(downloadedBytes), lastTick_(platform::TickCount()) {}

  void Sample() {
    const std::uint32_t now = platform::TickCount();
    if (now == lastTick_) return;
    const float fraction = app_.stepFraction;
    const double delta = std::max(0.0, static_cast<double>(fraction) - lastFraction_);
    const auto processed =
        static_cast<std::uint64_t>(delta * static_cast<double>(downloadedBytes_));
    const double speed = static_cast<double>(processed) * 1000.0 / (now - lastTick_);
    app_.prepareRate =
        static_cast<float>(sampled_ ? 0.995 * app_.prepareRate + 0.005 * speed : speed);
    app_.prepareCurrentBytes += processed;
    sampled_ = true;
    lastTick_ = now;
    lastFraction_ = fraction;
  }

 private:
  PatchSession& app_;
  const std::uint64_t downloadedBytes_;
  std::uint32_t lastTick_;
  double lastFraction_ = 0.0;
  bool sampled_ = false;
};

class ArchiveUnpacker {
 public:
  ArchiveUnpacker(PatchSession& app, unzFile zip, std::span<char> buffer, bool& resourceFlag)
      : app_(app),
        zip_(zip),
        buffer_(buffer.first(std::min<size_t>(buffer.size(), INT_MAX))),
        resourceFlag_(resourceFlag) {}

  // Sums the unpacked sizes and checks every name; leaves the archive at its first member.
  [[nodiscard]] bool Survey() {
    if (unzGoToFirstFile(zip_) != UNZ_OK) return Failed("cannot read the archive", "");
    for (;;) {
      if (!member_.Read(zip_)) return Failed("cannot read the archive", "");
      if (!IsFit()) return false;
      total_ = SaturatingAdd(total_, member_.info.uncompressed_size);
      const Step step = NextMember(zip_);
      if (step == Step::kError) return Failed("cannot read the archive", "");
      if (step == Step::kEnd) break;
    }
    return unzGoToFirstFile(zip_) == UNZ_OK;
  }

  // Whether the unpacked members fit into the game folder's file system. Replaced files free
  // their room only as they go, so the whole unpacked size must be free.
  [[nodiscard]] bool FitsOnDisk() {
    const std::optional<std::uint64_t> free = platform::FreeSpace(".");
    if (!free || *free >= total_) return true;
    app_.SetFailureCause(L"not enough disk space: " + MegabytesText(total_, true) + L" needed, " +
                         MegabytesText(*free, false) + L" free");
    LogPrint("[%s] not enough disk space: %llu bytes needed, %llu free\n", kOperation,
             static_cast<unsigned long long>(total_), static_cast<unsigned long long>(*free));
    return false;
  }

  [[nodiscard]] bool ExtractAll(RateSampler& rate) {
    for (;;) {
      if (!ExtractCurrent()) return false;
      const Step step = NextMember(zip_);
      if (step == Step::kError) return false;
      rate.Sample();
      if (step == Step::kEnd) return true;
    }
  }

 private:
  static std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
  }

  bool IsFit() {
    const MemberNameProblem problem = member_.Problem();
    if (problem == MemberNameProblem::kNone) return true;
    return Failed("refused member name",
                  "\"" + member_.path + "\" (" + DescribeMemberNameProblem(problem) + ")");
  }

  bool ExtractCurrent() {
    // Checked again: the names are read anew from the file.
    if (!member_.Read(zip_) || !IsFit()) return false;
    if (unzOpenCurrentFile(zip_) != UNZ_OK) return Failed("cannot read member", member_.path);
    app_.SetStatus(
        platform::FormatPattern(kMemberStatusPattern, {platform::EscapePercent(member_.wideName)}),
        kMsgUnpacking);
    const std::string& path = member_.path;
    const std::string_view folderName = MemberFolder(path);
    if (IsResourceFolder(folderName)) resourceFlag_ = true;
    const GameFolderIndex::Folder* folder = folders_.Find(folderName);
    if (folder == nullptr) return Failed("cannot create folder", std::string(folderName));
    if (!IsFolderMember(path) &&
        !WriteMemberData(*folder, folders_.FileName(*folder, path.substr(folderName.size()))))
      return false;
    // The CRC is compared here, once the whole member was read.
    return unzCloseCurrentFile(zip_) == UNZ_OK || Failed("CRC mismatch", path);
  }

  bool WriteMemberData(const GameFolderIndex::Folder& folder, const std::string& name) {
    const std::string shown = (folder.path / name).string();
    ReplacedFile file;
    const unsigned executeBits =
        UnixExecuteBits(static_cast<std::uint32_t>(member_.info.external_fa));
    if (!file.Create(folder.fd.get(), name, executeBits, oldFiles_))
      return FailedWithError("cannot create file", shown);
    std::uint64_t memberWritten = 0;
    for (;;) {
      if (app_.cancelRequested) return false;
      const int n = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
      if (n < 0) return Failed("cannot read member", shown);
      if (n == 0) break;
      written_ += static_cast<std::uint64_t>(n);
      if (total_ != 0)
        app_.stepFraction =
            static_cast<float>(static_cast<double>(written_) / static_cast<double>(total_));
      if (!file.Write(buffer_.first(static_cast<size_t>(n))))
        return FailedWithError("cannot write", shown);
      memberWritten += static_cast<std::uint64_t>(n);
    }
    // minizip compares the CRC only once the recorded size was read: data that ends early would
    // pass unnoticed. (A zip64 size shows as the 32-bit marker and cannot be compared.)
    const std::uint64_t recorded = member_.info.uncompressed_size;
    if (recorded != kZip64SizeMarker && memberWritten != recorded)
      return Failed("damaged member", shown);
    return file.Close() || FailedWithError("cannot write", shown);
  }

  // Logs the failure and keeps it as the reason the update failed.
  bool Failed(const char* what, const std::string& detail) {
    const std::string text = detail.empty() ? std::string(what) : std::string(what) + " " + detail;
    LogPrint("[%s] %s\n", kOperation, text.c_str());
    app_.SetFailureCause(platform::Utf8ToWide(text));
    return false;
  }
  bool FailedWithError(const char* what, const std::string& detail) {
    return Failed(what, detail + ": " + std::strerror(errno));
  }

  static std::wstring MegabytesText(std::uint64_t bytes, bool roundUp) {
    constexpr std::uint64_t kMegabyte = 1'000'000;
    const std::uint64_t whole = bytes / kMegabyte + (roundUp && bytes % kMegabyte != 0 ? 1 : 0);
    return std::to_wstring(whole) + L" MB";
  }

  PatchSession& app_;
  unzFile zip_;
  std::span<char> buffer_;
  bool& resourceFlag_;
  MemberInfo member_;
  std::uint64_t total_ = 0;
  std::uint64_t written_ = 0;
  GameFolderIndex folders_;
  BackgroundCloser oldFiles_;
};

}  // namespace

UnpackResult UnpackArchive(PatchSession& app, const fs::path& archivePath,
                           std::uint64_t downloadedBytes, std::span<char> buffer,
                           bool& resourceFlag) {
  constexpr auto kFailed = UnpackResult::kFailed;
  if (buffer.empty()) return kFailed;
  zlib_filefunc64_def io = WindowedReadFunctions();
  const ZipHandle zip(unzOpen2_64(archivePath.c_str(), &io));
  if (!zip) {
    if (IsEmptyZip(archivePath)) return UnpackResult::kDone;
    app.SetFailureCause(L"the downloaded file is no zip archive");
    return kFailed;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return kFailed;
  // A version that changes no file has an archive without members; that is no failure.
  if (global.number_entry == 0) return UnpackResult::kDone;

  ArchiveUnpacker unpacker(app, zip.get(), buffer, resourceFlag);
  if (!unpacker.Survey()) return kFailed;
  if (!unpacker.FitsOnDisk()) return UnpackResult::kNoRoom;
  app.stepFraction = 0.0f;
  app.prepareCurrentBytes = 0;
  RateSampler rate(app, downloadedBytes);
  return unpacker.ExtractAll(rate) ? UnpackResult::kDone : kFailed;
}
