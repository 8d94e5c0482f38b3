#pragma once
// The header of a member's chunked copy (zchunk, see BlockCopy in release/archive_index.h) read
// with libzck from a file that holds it: the list of chunks, where each lies in the copy and
// what it inflates to. The header comes from the server and is hostile until its signed SHA-256
// matched; even then everything it says is bounded here before anything relies on it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "patch/zck_library.h"

// One chunk of the copy's data, in file order.
struct FileChunk {
  std::uint64_t start = 0;           // its compressed bytes' position in the chunked copy
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;            // its plain bytes
  std::uint64_t plainOffset = 0;     // where its plain bytes lie in the member
};

// A plain chunk larger than this is refused: libzck's automatic chunks stay far below it, and
// each chunk is inflated in memory.
inline constexpr std::uint64_t kMaxChunkBytes = 16ull << 20;

class ChunkedHeader {
 public:
  ~ChunkedHeader();
  ChunkedHeader(const ChunkedHeader&) = delete;
  ChunkedHeader& operator=(const ChunkedHeader&) = delete;

  // Reads the header at the start of `fd` (kept open by the caller for the object's life; the
  // chunks are read from it later). Refused, with the reason in `why`, unless libzck reads it,
  // it is `headerSize` bytes long, its chunks carry SHA-256 digests of their compressed and their
  // plain bytes, it has no dictionary, each chunk is at most kMaxChunkBytes, the chunks lie one
  // after the other within `fileSize` bytes and their plain sizes add up to `plainSize`.
  static std::unique_ptr<ChunkedHeader> Read(int fd, std::uint64_t headerSize,
                                             std::uint64_t fileSize, std::uint64_t plainSize,
                                             std::string& why);

  const std::vector<FileChunk>& chunks() const { return chunks_; }
  // The SHA-256 of chunks()[i]'s plain bytes (kChunkDigestBytes bytes).
  std::string_view plainDigest(std::size_t i) const {
    return std::string_view(plainDigests_).substr(i * kChunkDigestBytes, kChunkDigestBytes);
  }

  // Whether chunk `i`'s compressed bytes in the file are those the header lists (its SHA-256).
  bool HasChunk(std::size_t i) const;
  // Chunk `i` inflated from the file into `out` (resized to its plain size); false when its bytes
  // are missing or not those the header lists, or do not inflate to its plain size.
  bool InflateChunk(std::size_t i, std::vector<char>& out) const;

 private:
  ChunkedHeader(zckCtx* zck, int fd) : zck_(zck), fd_(fd) {}
  bool ListChunks(std::uint64_t headerSize, std::uint64_t fileSize, std::uint64_t plainSize,
                  std::string& why);

  zckCtx* zck_;
  int fd_;
  std::vector<FileChunk> chunks_;
  std::vector<zckChunk*> handles_;  // libzck's chunk of each entry of chunks_
  // The header's SHA-256 of each chunk's compressed and of its plain bytes, one after the other.
  std::string digests_;
  std::string plainDigests_;
};
