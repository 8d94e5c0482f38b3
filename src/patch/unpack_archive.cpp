#include "patch/unpack_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/log/log.h"
#include "app/patch_process.h"
#include "patch/background_closer.h"
#include "patch/game_folder_index.h"
#include "patch/member_path.h"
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

// The current member's information and whole name.
class MemberInfo {
 public:
  [[nodiscard]] bool Read(unzFile zip) {
    if (unzGetCurrentFileInfo64(zip, &info, buffer_.data(), buffer_.size(), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      return false;
    name = std::string_view(buffer_.data(), std::min<size_t>(info.size_filename, buffer_.size()));
    return true;
  }
  [[nodiscard]] bool IsFit() const {
    const MemberNameProblem problem =
        CheckMemberName(name, static_cast<std::uint32_t>(info.external_fa));
    if (problem == MemberNameProblem::kNone) return true;
    LogPrint("[%s] refused member \"%.*s\": %s\n", kOperation, static_cast<int>(name.size()),
             name.data(), DescribeMemberNameProblem(problem));
    return false;
  }

  unz_file_info64 info{};
  std::string_view name;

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
  RateSampler(CPatchProcess& app, std::uint64_t downloadedBytes)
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
  CPatchProcess& app_;
  const std::uint64_t downloadedBytes_;
  std::uint32_t lastTick_;
  double lastFraction_ = 0.0;
  bool sampled_ = false;
};

class ArchiveUnpacker {
 public:
  ArchiveUnpacker(CPatchProcess& app, unzFile zip, std::span<char> buffer, bool& resourceFlag)
      : app_(app),
        zip_(zip),
        buffer_(buffer.first(std::min<size_t>(buffer.size(), INT_MAX))),
        resourceFlag_(resourceFlag) {}

  // Sums the unpacked sizes and checks every name; leaves the archive at its first member.
  [[nodiscard]] bool Survey() {
    if (unzGoToFirstFile(zip_) != UNZ_OK) return false;
    for (;;) {
      if (!member_.Read(zip_) || !member_.IsFit()) return false;
      total_ = SaturatingAdd(total_, member_.info.uncompressed_size);
      const Step step = NextMember(zip_);
      if (step == Step::kError) return false;
      if (step == Step::kEnd) break;
    }
    return unzGoToFirstFile(zip_) == UNZ_OK;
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

  bool ExtractCurrent() {
    // Checked again: the names are read anew from the file.
    if (!member_.Read(zip_) || !member_.IsFit() || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    const std::wstring wideName = platform::AnsiToWide(member_.name);
    app_.SetStatus(
        platform::FormatPattern(kMemberStatusPattern, {platform::EscapePercent(wideName)}),
        kMsgUnpacking);
    const std::string path = platform::WideToUtf8(wideName);
    const std::string_view folderName = MemberFolder(path);
    const fs::path* folder = &gameFolder_;
    if (!folderName.empty()) {
      if (IsResourceFolder(folderName)) resourceFlag_ = true;
      folder = folders_.Folder(folderName);
      if (folder == nullptr) return Failed("cannot create folder", path);
    }
    if (!IsFolderMember(path) &&
        !WriteMemberData(folders_.File(*folder, std::string_view(path).substr(folderName.size()))))
      return false;
    // The CRC is compared here, once the whole member was read.
    return unzCloseCurrentFile(zip_) == UNZ_OK || Failed("CRC mismatch", path);
  }

  bool WriteMemberData(const fs::path& path) {
    ReplacedFile file;
    const unsigned executeBits =
        UnixExecuteBits(static_cast<std::uint32_t>(member_.info.external_fa));
    if (!file.Create(path, executeBits, oldFiles_)) return Failed("cannot create file", path);
    for (;;) {
      if (app_.cancelRequested) return false;
      const int n = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
      if (n < 0) return Failed("cannot read member", path);
      if (n == 0) break;
      written_ += static_cast<std::uint64_t>(n);
      if (total_ != 0)
        app_.stepFraction =
            static_cast<float>(static_cast<double>(written_) / static_cast<double>(total_));
      if (!file.Write(buffer_.first(static_cast<size_t>(n)))) return Failed("cannot write", path);
    }
    return file.Close() || Failed("cannot write", path);
  }

  static bool Failed(const char* what, const fs::path& path) {
    LogPrint("[%s] %s: %s\n", kOperation, what, path.c_str());
    return false;
  }

  CPatchProcess& app_;
  unzFile zip_;
  std::span<char> buffer_;
  bool& resourceFlag_;
  MemberInfo member_;
  std::uint64_t total_ = 0;
  std::uint64_t written_ = 0;
  GameFolderIndex folders_;
  BackgroundCloser oldFiles_;
  const fs::path gameFolder_;
};

}  // namespace

bool UnpackArchive(CPatchProcess& app, const std::string& archiveName,
                   std::uint64_t downloadedBytes, std::span<char> buffer, bool& resourceFlag) {
  if (buffer.empty()) return false;
  const fs::path archivePath = platform::ResolvePath(archiveName);
  zlib_filefunc64_def io = WindowedReadFunctions();
  const ZipHandle zip(unzOpen2_64(archivePath.c_str(), &io));
  if (!zip) return IsEmptyZip(archivePath);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return false;
  // A version that changes no file has an archive without members; that is no failure.
  if (global.number_entry == 0) return true;

  ArchiveUnpacker unpacker(app, zip.get(), buffer, resourceFlag);
  if (!unpacker.Survey()) return false;
  app.stepFraction = 0.0f;
  app.prepareCurrentBytes = 0;
  RateSampler rate(app, downloadedBytes);
  return unpacker.ExtractAll(rate);
}
