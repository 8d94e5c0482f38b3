#pragma once
// Small zip archives for tests, written with minizip's zip interface. A member can carry what a
// well-behaved archiver would not write: a wrong CRC, a symbolic-link entry, hostile names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ZipMember {
  std::string name;  // as stored: a folder member ends with "/"
  std::string data;
  bool deflate = true;
  std::uint32_t externalAttributes = 0;  // the Unix mode goes in the high 16 bits
  unsigned long versionMadeBy = 0;       // high byte 3: made on Unix
  // When set, the data is stored uncompressed and this CRC is written instead of the right one.
  std::optional<std::uint32_t> forgedCrc;
  // When set (with forgedCrc), this unpacked size is recorded instead of the data's.
  std::optional<std::uint64_t> declaredSize;
};

// A deflated file, a stored (uncompressed) file, a folder entry.
ZipMember FileMember(std::string name, std::string data);
ZipMember StoredMember(std::string name, std::string data);
ZipMember FolderMember(std::string name);

// A stored file whose recorded CRC is `crc` instead of the right one.
ZipMember ForgedCrcMember(std::string name, std::string data, std::uint32_t crc);

// A stored member of a few bytes that claims to unpack to `declaredSize` bytes.
ZipMember OversizedMember(std::string name, std::uint32_t declaredSize);

// Members that claim to unpack to more than any test machine's disk holds (over 8 TB).
std::vector<ZipMember> MoreThanTheDiskHolds();

// A Unix symbolic-link entry named `name` that points to `target`.
ZipMember SymlinkMember(std::string name, std::string target);

// A regular Unix file entry with permission bits `mode` (e.g. 0755).
ZipMember UnixFileMember(std::string name, std::string data, unsigned mode);

// Writes the archive; a failure of the zip interface fails the test that called it.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

}  // namespace testing_support
