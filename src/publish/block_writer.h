#pragma once
// The chunked copy of a large file of a version (see BlockCopy in patch/release/archive_index.h):
// zchunk written with libzck's automatic content-defined chunking, zstd per chunk, SHA-256 chunk
// digests over the compressed and over the plain bytes (the latter for a patcher to find the
// chunks its own plain copy already holds).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "patch/release/archive_index.h"

namespace publish {

// The chunked copy's file name for `memberName`: its characters outside [A-Za-z0-9._-] as "_",
// made unique by a digest of the whole name (two names that read alike once made safe differ
// there), ending in ".zck". Never a path: no "/" and no leading ".".
std::string BlockCopyName(std::string_view memberName);

// Writes `source` chunked to `target` (flushed to the disk) and returns what the index signs of
// it, with `path` as its path below the patch folder. Throws PublishError when a file cannot be
// read or written or libzck fails.
BlockCopy WriteBlockCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& path);

// How many of the plain bytes of the chunked copy `copy` (written by WriteBlockCopy from a file
// of `plainSize` bytes) the file `older` already holds, found as a patcher holding `older` finds
// them. Throws PublishError when a file cannot be read or libzck fails.
std::uint64_t BytesHeldBy(const std::filesystem::path& copy, const BlockCopy& facts,
                          std::uint64_t plainSize, const std::filesystem::path& older);

}  // namespace publish
