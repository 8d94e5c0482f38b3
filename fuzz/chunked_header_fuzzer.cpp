// ChunkedHeader::Read on a chunked copy (zchunk) as the patch server sends it, through libzck's
// reading entry points, then every chunk it lists checked and inflated, and the local chunk
// matching run against the same bytes as a local file. The patcher reads a header only once its
// signed SHA-256 matched, but the reader must hold on any bytes: an accepted header promises
// chunks that lie one after the other inside the copy and add up to the plain size.
//
// Input: the plain size and the header's length (8 bytes each, little-endian), as the signed
// index gives them, then the copy.

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "patch/chunked_header.h"
#include "patch/local_chunks.h"
#include "patch/zck_library.h"

namespace {

// Far beyond the fuzzer's inputs, within what the chunk bound allows.
constexpr std::uint64_t kMaxPlainSize = 64ull << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  zck_set_log_level(ZCK_LOG_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::uint64_t plainSize = 0;
  std::uint64_t headerSize = 0;
  std::memcpy(&plainSize, data, 8);
  std::memcpy(&headerSize, data + 8, 8);
  plainSize %= kMaxPlainSize;
  const int fd = ::memfd_create("copy", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const std::size_t copySize = size - 16;
  if (::write(fd, data + 16, copySize) != static_cast<ssize_t>(copySize) || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return 0;
  }
  std::string why;
  const auto header = ChunkedHeader::Read(fd, headerSize, copySize, plainSize, why);
  fuzzing::Require(header != nullptr || !why.empty(), "a refused header says why");
  if (header) {
    // As the patcher does: the local chunks first, then the chunks checked and inflated.
    const std::atomic<bool> cancel{false};
    if (const auto found = FindLocalChunks(*header, fd, cancel)) {
      fuzzing::Require(found->size() == header->chunks().size(), "one answer per chunk");
      for (const auto& offset : *found)
        fuzzing::Require(!offset || *offset < copySize, "a local chunk lies in the local file");
    }
    std::uint64_t position = headerSize;
    std::uint64_t plain = 0;
    std::vector<char> bytes;
    for (std::size_t i = 0; i < header->chunks().size(); ++i) {
      const FileChunk& chunk = header->chunks()[i];
      fuzzing::Require(chunk.start == position && chunk.plainOffset == plain,
                       "the chunks lie one after the other");
      fuzzing::Require(chunk.size <= kMaxChunkBytes, "a chunk stays within the bound");
      position += chunk.compressedSize;
      plain += chunk.size;
      const bool has = header->HasChunk(i);
      if (header->InflateChunk(i, bytes)) {
        fuzzing::Require(has, "a chunk inflates only when its bytes are the listed ones");
        fuzzing::Require(bytes.size() == chunk.size, "a chunk inflates to its listed size");
      }
    }
    fuzzing::Require(position == copySize && plain == plainSize,
                     "the chunks fill the copy and add up to the plain size");
  }
  ::close(fd);
  return 0;
}
