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
//
// A large member may also have a chunked copy beside the archive (zchunk: independently
// compressed content-defined chunks behind a header listing each chunk's SHA-256 over its
// compressed and its plain bytes), so that a patcher holding an older copy of the file fetches
// only the chunks it lacks:
//
//   "blocks": {"path": "1.0.2/blocks/Data_big.pak-<16 hex>.zck", "size": 123, "sha256": "<64 hex>",
//              "headerSize": 4567, "headerSha256": "<64 hex>"}
//
// "headerSize" and "headerSha256" sign the header (the file's first bytes) on their own, for a
// patcher to trust the chunk list before it fetches any chunk; the chunk boundaries are
// libzck's automatic ones, which a patcher reproduces over its own copy with the same library.
// Absent when the file has no chunked copy, so that older indexes read as before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kArchiveIndexFormat = 1;
// Far beyond the index of an archive of a few hundred thousand members.
inline constexpr std::size_t kMaxArchiveIndexBytes = 64 * 1024 * 1024;

// Where a member's chunked copy lies and what signs it.
struct BlockCopy {
  std::string path;  // below the patch server's folder
  std::uint64_t size = 0;
  std::string sha256;
  std::uint64_t headerSize = 0;
  std::string headerSha256;

  friend bool operator==(const BlockCopy&, const BlockCopy&) = default;
};

struct IndexedMember {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t offset = 0;
  bool executable = false;
  std::optional<BlockCopy> blocks;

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
