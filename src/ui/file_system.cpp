/*
 * Finds and serves the skin's resource archive for the single CFileSystem instance. Init tries the
 * linked-in archive first, then the archive attached behind the executable's image, then a loose
 * res folder, and records in packMode_ whether an archive was found. Open, LoadFile and Contains
 * then look names up in the process-wide zppIndex when packMode_ is set, or in the loose folder
 * otherwise. Init must therefore run before any of them.
 */
#include "ui/file_system.h"

#include <fstream>

#include "common/log/log.h"
#include "platform/debug_output.h"
#include "platform/executable_image.h"
#include "platform/files.h"
#include "platform/process.h"
#include "ui/embedded_resource.h"
#include "ui/zip/zpp_archive.h"
#include "ui/zip/zpp_error.h"
#include "ui/zip/zpp_index.h"
#include "ui/zip/zpp_stream.h"

namespace {

constexpr const char* kArchiveName = "res.zip";
constexpr const char* kInit = "CFileSystem::Init";

// A function-local static, so the instance exists only after GetInstance first asks for it, and
// Release can reset it.
std::unique_ptr<CFileSystem>& Instance() {
  static std::unique_ptr<CFileSystem> instance;
  return instance;
}

// Truncates toward zero for the log, so 1536 bytes shows as 1.
int Kilobytes(std::int64_t bytes) {
  return static_cast<int>(bytes / 1024);
}

// The bytes of `path` from `offset` to its end.
std::optional<std::string> ReadTail(const std::filesystem::path& path, std::int64_t offset,
                                    std::int64_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  in.seekg(offset);
  in.read(bytes.data(), length);
  // A failed seek or fewer bytes than `length` gives nothing, rather than a partly zeroed buffer.
  if (!in || in.gcount() != length) return std::nullopt;
  return bytes;
}

}  // namespace

CFileSystem& CFileSystem::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CFileSystem>();
  return *Instance();
}

void CFileSystem::Release() {
  Instance().reset();
}

CFileSystem::CFileSystem() = default;

CFileSystem::~CFileSystem() {
  initialised_ = 0;
}

bool CFileSystem::Init(const std::filesystem::path& gameFolder) {
  return Init(platform::ExecutablePath(), EmbeddedResourceArchive(), gameFolder);
}

bool CFileSystem::Init(const std::filesystem::path& executable, std::span<const char> embedded,
                       const std::filesystem::path& gameFolder) {
  LogPrint("%s\n", kInit);
  // Every field is reset first, so a repeated Init keeps neither the archive nor the mode of an
  // earlier one.
  archive_.reset();
  packMode_ = 0;
  initialised_ = 0;
  ignoresAttachedData_ = false;
  if (embedded.empty()) {
    platform::OutputDebugText("Failed Res.zip\n");
  } else {
    archive_ = OpenArchive(std::string(embedded.begin(), embedded.end()));
  }
  if (!archive_) {
    archive_ = OpenAttachedArchive(executable);
  } else {
    std::error_code ec;
    const std::int64_t imageSize = platform::ExecutableImageSize(executable);
    const auto fileSize = std::filesystem::file_size(executable, ec);
    // Only bytes past the image count as attached; a failed size lookup or an image size of zero
    // or less counts as nothing attached.
    ignoresAttachedData_ = !ec && imageSize > 0 && fileSize > static_cast<std::uint64_t>(imageSize);
    if (ignoresAttachedData_) {
      LogPrint(
          "(%s) the data attached behind the executable is ignored: its linked-in resource "
          "archive counts\n",
          kInit);
    }
  }
  if (archive_) {
    packMode_ = 1;
  } else {
    std::error_code ec;
    const auto folder = platform::ResolvePath((gameFolder / "res").string());
    // Returning false here leaves both initialised_ and packMode_ at 0.
    if (!std::filesystem::is_directory(folder, ec)) return false;
    folder_ = LooseResourceFolder(std::filesystem::absolute(folder, ec));
  }
  initialised_ = 1;
  return true;
}

std::unique_ptr<zppArchive> CFileSystem::OpenArchive(std::string bytes) const {
  try {
    return std::make_unique<zppArchive>(kArchiveName, std::move(bytes));
  } catch (const zppError&) {
    return nullptr;  // a damaged archive counts as none: the next source is tried
  }
}

std::unique_ptr<zppArchive> CFileSystem::OpenAttachedArchive(
    const std::filesystem::path& executable) const {
  const std::int64_t imageSize = platform::ExecutableImageSize(executable);
  LogPrint("(%s) PE File size : %d kb\n", kInit, Kilobytes(imageSize));
  if (imageSize <= 0) return nullptr;
  std::error_code ec;
  const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(executable, ec));
  if (ec) return nullptr;
  // For example, a 5,300,000-byte file with a 5,000,000-byte image has 300,000 attached bytes,
  // read from offset 5,000,000.
  const std::int64_t attached = fileSize - imageSize;
  LogPrint("(%s) Attach data size : %d kb\n", kInit, Kilobytes(attached));
  // Nothing attached, a file smaller than its image (a negative count) or more than
  // kMaxAttachedBytes each count as no archive.
  if (attached < 1 || static_cast<std::uint64_t>(attached) > kMaxAttachedBytes) return nullptr;
  auto bytes = ReadTail(executable, imageSize, attached);
  if (!bytes) return nullptr;
  return OpenArchive(std::move(*bytes));
}

std::unique_ptr<std::istream> CFileSystem::Open(std::string_view name,
                                                std::uint64_t& length) const {
  if (!packMode_) return OpenLoose(name, length);
  // Names are looked up in the process-wide zppIndex, not in archive_ directly, and an entry with
  // no archive counts as missing.
  const zppZipEntry* entry = zppIndex::Global().Find(name);
  if (entry == nullptr || entry->archive == nullptr) return nullptr;
  try {
    auto stream = std::make_unique<izppstream>();
    stream->open(*entry);
    // `length` is set from the entry's realSize only after the stream opened, and it is left
    // untouched on every failure.
    length = entry->realSize;
    return stream;
  } catch (const zppError&) {
    return nullptr;
  }
}

std::unique_ptr<std::istream> CFileSystem::OpenLoose(std::string_view name,
                                                     std::uint64_t& length) const {
  const auto path = folder_.MemberPath(name);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return nullptr;
  auto stream = std::make_unique<std::ifstream>(*path, std::ios::binary);
  if (!stream->is_open()) return nullptr;
  // The length comes from seeking to the end and back, which leaves the stream at its start.
  stream->seekg(0, std::ios::end);
  const std::streamoff end = stream->tellg();
  stream->seekg(0, std::ios::beg);
  if (end < 0 || !*stream) return nullptr;
  length = static_cast<std::uint64_t>(end);
  return stream;
}

bool CFileSystem::LoadFile(std::string_view name, std::vector<char>& buffer) const {
  std::uint64_t length = 0;
  const auto stream = Open(name, length);
  // The size limit is checked before the buffer is allocated, so a huge declared length costs no
  // memory.
  if (!stream || length > kMaxMemberBytes) return false;
  buffer.assign(static_cast<std::size_t>(length), '\0');
  stream->read(buffer.data(), static_cast<std::streamsize>(length));
  if (static_cast<std::uint64_t>(stream->gcount()) == length) return true;
  buffer.clear();  // a truncated or corrupt member
  return false;
}

std::optional<std::string> CFileSystem::LoadFile(std::string_view name) const {
  std::vector<char> buffer;
  if (!LoadFile(name, buffer)) return std::nullopt;
  return std::string(buffer.begin(), buffer.end());
}

bool CFileSystem::Contains(std::string_view name) const {
  // In pack mode this is only a lookup, while in loose mode the file is actually opened, so an
  // unreadable file counts as absent.
  if (packMode_) return zppIndex::Global().Find(name) != nullptr;
  std::uint64_t length = 0;
  return OpenLoose(name, length) != nullptr;
}
