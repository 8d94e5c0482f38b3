/*
 * Builds an ArchiveIndex from a zip file by walking its central directory with minizip. For each
 * entry, ReadMember inflates the whole member to compute its SHA-256, lets minizip's close check
 * the CRC-32, and copies the name, sizes, CRC, method and execute bit from the directory entry.
 * Any failure throws PublishError with kExitDataError, and the deleter closes the archive on every
 * path.
 */
#include "publish/archive_indexer.h"

#include <minizip/unzip.h>

#include <memory>
#include <vector>

#include "patch/member_path.h"
#include "platform/digest.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

struct UnzipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

// The fixed part of a local file header, before its name and extra field.
constexpr std::uint64_t kLocalHeaderSize = 30;

[[noreturn]] void Unreadable(const fs::path& archive, const std::string& why) {
  throw PublishError(kExitDataError, archive.string() + " cannot be indexed: " + why);
}

// The member the directory points at: its facts, and the SHA-256 of its inflated bytes.
IndexedMember ReadMember(unzFile zip, const fs::path& archive) {
  unz_file_info64 info{};
  char name[4097];
  if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
    Unreadable(archive, "a damaged directory entry");
  if (unzOpenCurrentFile(zip) != UNZ_OK) Unreadable(archive, std::string("member ") + name);
  // Where the member's data starts; its local header lies before its name and extra field.
  const std::uint64_t dataOffset = unzGetCurrentFileZStreamPos64(zip);
  const int localExtra = unzGetLocalExtrafield(zip, nullptr, 0);
  platform::Digest digest(platform::DigestKind::kSha256);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) Unreadable(archive, std::string("member ") + name + " does not inflate");
    if (n == 0) break;
    digest.Update({buffer.data(), static_cast<std::size_t>(n)});
  }
  // Closing after the member was read to its end is where minizip reports a CRC-32 mismatch, so a
  // digest is only kept for bytes that pass it.
  if (unzCloseCurrentFile(zip) != UNZ_OK)
    Unreadable(archive, std::string("member ") + name + " fails its CRC-32");
  IndexedMember member;
  member.name = name;
  member.size = info.uncompressed_size;
  member.sha256 = digest.HexDigest();
  member.crc32 = static_cast<std::uint32_t>(info.crc);
  member.method = static_cast<std::uint16_t>(info.compression_method);
  member.compressedSize = info.compressed_size;
  member.executable = UnixExecuteBits(static_cast<std::uint32_t>(info.external_fa)) != 0;
  // The local header's offset is found backwards from where the data starts, by subtracting the 30
  // fixed bytes, the name and the local extra field, whose length unzGetLocalExtrafield returns
  // when given no buffer. With data at 130, a 20-byte name and no extra field, the offset is 130 -
  // 30 - 20 = 80. A negative (failed) extra length counts as 0.
  member.offset = dataOffset - kLocalHeaderSize - info.size_filename -
                  static_cast<std::uint64_t>(localExtra < 0 ? 0 : localExtra);
  return member;
}

}  // namespace

ArchiveIndex IndexArchive(const fs::path& archive, const std::string& archivePath) {
  const std::unique_ptr<void, UnzipCloser> zip(unzOpen64(archive.c_str()));
  if (!zip) Unreadable(archive, "it is no zip archive");
  ArchiveIndex index;
  index.archive = archivePath;
  // An empty archive ends at once with UNZ_END_OF_LIST_OF_FILE and gives an index with no members.
  for (int rc = unzGoToFirstFile(zip.get()); rc != UNZ_END_OF_LIST_OF_FILE;
       rc = unzGoToNextFile(zip.get())) {
    if (rc != UNZ_OK) Unreadable(archive, "a damaged directory");
    index.members.push_back(ReadMember(zip.get(), archive));
  }
  return index;
}

}  // namespace publish
