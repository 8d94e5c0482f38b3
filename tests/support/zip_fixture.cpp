/*
 * Writes zip archives for tests with minizip, including deliberately odd members. The factory
 * functions build on each other, each setting a few ZipMember fields: stored instead of deflated,
 * a chosen CRC, a declared size larger than the data, or Unix mode and symlink attributes.
 * WriteZip adds the members in order and reports each failed member through gtest.
 */
#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

namespace testing_support {
namespace {

// In the zip "version made by" field, high byte 3 marks a Unix host and low byte 20 is spec
// version 2.0. Readers then take the upper 16 bits of the external attributes as a Unix mode.
constexpr unsigned long kMadeOnUnix = (3UL << 8) | 20;

bool AddMember(zipFile zip, const ZipMember& m) {
  zip_fileinfo info{};
  info.external_fa = m.externalAttributes;
  // A forged CRC means a raw write: the data goes in as given and is closed with the chosen size
  // and CRC, which minizip does not compute itself.
  const bool raw = m.forgedCrc.has_value();
  // Method 0 is stored, and raw members are always stored.
  const int method = m.deflate && !raw ? Z_DEFLATED : 0;
  const std::uint64_t size = m.declaredSize.value_or(m.data.size());
  // The raw flag and negative window bits are passed straight through for raw members, so the data
  // is not compressed.
  if (zipOpenNewFileInZip4_64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, m.versionMadeBy, 0, 0) != ZIP_OK)
    return false;
  // Empty data skips the write, so folder members add only a header.
  if (!m.data.empty() &&
      zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())) != ZIP_OK)
    return false;
  if (raw) return zipCloseFileInZipRaw64(zip, size, *m.forgedCrc) == ZIP_OK;
  return zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

ZipMember FileMember(std::string name, std::string data) {
  ZipMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

ZipMember StoredMember(std::string name, std::string data) {
  ZipMember m = FileMember(std::move(name), std::move(data));
  m.deflate = false;
  return m;
}

// Whether the member reads as a folder depends on the name the caller gives, for example "dir/".
ZipMember FolderMember(std::string name) {
  return FileMember(std::move(name), "");
}

ZipMember ForgedCrcMember(std::string name, std::string data, std::uint32_t crc) {
  ZipMember m = StoredMember(std::move(name), std::move(data));
  m.forgedCrc = crc;
  return m;
}

ZipMember OversizedMember(std::string name, std::uint32_t declaredSize) {
  // Five real bytes with CRC 0, closed raw under the larger declared size.
  ZipMember m = ForgedCrcMember(std::move(name), "small", 0);
  m.declaredSize = declaredSize;
  return m;
}

// 2000 members each declaring just under 4 GiB, which is about 8.6 TB in total, while the archive
// itself stays small.
std::vector<ZipMember> MoreThanTheDiskHolds() {
  std::vector<ZipMember> members;
  for (int i = 0; i < 2000; ++i)
    members.push_back(OversizedMember("huge/" + std::to_string(i) + ".bin", 0xFFFFFFF0U));
  return members;
}

ZipMember SymlinkMember(std::string name, std::string target) {
  ZipMember m = StoredMember(std::move(name), std::move(target));
  // S_IFLNK in the upper 16 bits marks a Unix symlink, and the member's data is its target.
  m.externalAttributes = static_cast<std::uint32_t>(S_IFLNK | 0777) << 16;
  m.versionMadeBy = kMadeOnUnix;
  return m;
}

ZipMember UnixFileMember(std::string name, std::string data, unsigned mode) {
  ZipMember m = FileMember(std::move(name), std::move(data));
  m.externalAttributes = static_cast<std::uint32_t>(S_IFREG | mode) << 16;
  m.versionMadeBy = kMadeOnUnix;
  return m;
}

void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  const zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // ASSERT returns from WriteZip at once, so no member is written to a null handle.
  ASSERT_NE(zip, nullptr) << path;
  // EXPECT records a failed member and moves on to the next one.
  for (const ZipMember& m : members) EXPECT_TRUE(AddMember(zip, m)) << m.name;
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK) << path;
}

}  // namespace testing_support
