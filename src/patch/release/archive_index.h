#pragma once
// The index of one version archive, "X.Y.Z/GameData.index.json" beside it on the patch server,
// listed with its size and SHA-256 in the signed manifest: every member with what a patcher needs
// to fetch it alone with one byte range and to check it, without the archive.
//
//   {"format": 1, "archive": "1.0.2/GameData.zip",
//    "members": [{"name": "Data/Maps/level1.map", "size": 5000, "sha256": "<64 hex>",
//                 "crc32": 305419896, "method": 8, "compressedSize": 42, "offset": 0}, ...]}
//
// "name" is the member's name as the archive holds it (the patcher judges it as it judges every
// member name), "offset" that of the member's local header in the archive. A member whose Unix
// mode has an execute bit also carries "executable": true (absent otherwise, so that indexes
// without executables read as before), for a file fetched alone to get the mode unpacking gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kArchiveIndexFormat = 1;
// Far beyond the index of an archive of a few hundred thousand members.
inline constexpr std::size_t kMaxArchiveIndexBytes = 64 * 1024 * 1024;

struct IndexedMember {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t offset = 0;
  bool executable = false;

  friend bool operator==(const IndexedMember&, const IndexedMember&) = default;
};

struct ArchiveIndex {
  std::string archive;  // the archive's path below the patch server's folder
  std::vector<IndexedMember> members;

  friend bool operator==(const ArchiveIndex&, const ArchiveIndex&) = default;
};

// Parses an index strictly (as the manifest is: no unknown field, digests of the right form);
// nothing, with the reason in `error`, on any fault.
std::optional<ArchiveIndex> ParseArchiveIndex(std::string_view json, std::string& error);

// The index as the publisher writes it; ParseArchiveIndex reads it back unchanged.
std::string SerializeArchiveIndex(const ArchiveIndex& index);
