#include "patch/local_chunks.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "patch/chunked_header.h"
#include "patch/zck_library.h"

namespace {

// The local file cut as libzck cuts a file it writes. Stored, not compressed (the compressed
// bytes are never used), into /dev/null; libzck keeps its own copy of the chunks in a temporary
// file of $TMPDIR meanwhile.
std::unique_ptr<zckCtx, ZckFree> CutLocalFile(int localFd, int sink,
                                              const std::atomic<bool>& cancel) {
  std::unique_ptr<zckCtx, ZckFree> zck(zck_create());
  if (!zck || !zck_init_write(zck.get(), sink) ||
      !zck_set_ioption(zck.get(), ZCK_UNCOMP_HEADER, 1) ||
      !zck_set_ioption(zck.get(), ZCK_COMP_TYPE, ZCK_COMP_NONE) ||
      !zck_set_ioption(zck.get(), ZCK_HASH_CHUNK_TYPE, ZCK_HASH_SHA256) ||
      // The whole local file's digest is never looked at: the cheapest libzck has.
      !zck_set_ioption(zck.get(), ZCK_HASH_FULL_TYPE, ZCK_HASH_SHA1)) {
    return nullptr;
  }
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  for (;;) {
    if (cancel) return nullptr;
    const ssize_t n = ::pread(localFd, buffer.data(), buffer.size(), offset);
    if (n < 0) return nullptr;
    if (n == 0) break;
    if (zck_write(zck.get(), buffer.data(), static_cast<std::size_t>(n)) != n) return nullptr;
    offset += n;
  }
  // The last chunk ends with the file; it is listed only once ended.
  if (zck_end_chunk(zck.get()) < 0 || !zck_generate_hashdb(zck.get())) return nullptr;
  return zck;
}

}  // namespace

std::optional<std::vector<std::optional<std::uint64_t>>> FindLocalChunks(
    const ChunkedHeader& target, int localFd, const std::atomic<bool>& cancel) {
  const FdCloser sink{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  if (sink.fd < 0) return std::nullopt;
  const auto local = CutLocalFile(localFd, sink.fd, cancel);
  if (!local) return std::nullopt;
  // Where each local chunk's plain bytes start.
  std::map<zckChunk*, std::uint64_t> offsets;
  std::uint64_t offset = 0;
  for (zckChunk* chunk = zck_get_first_chunk(local.get()); chunk != nullptr;
       chunk = zck_get_next_chunk(chunk)) {
    offsets[chunk] = offset;
    offset += static_cast<std::uint64_t>(std::max<ssize_t>(0, zck_get_chunk_size(chunk)));
  }
  if (!zck_find_matching_chunks(local.get(), target.context())) return std::nullopt;
  std::vector<std::optional<std::uint64_t>> found(target.chunks().size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto* chunk = static_cast<zckChunk*>(target.handle(i));
    if (zck_get_chunk_valid(chunk) != 1) continue;
    const auto it = offsets.find(zck_get_src_chunk(chunk));
    if (it != offsets.end()) found[i] = it->second;
  }
  return found;
}
