#include "patch/local_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "patch/chunked_header.h"
#include "patch/zck_library.h"
#include "platform/digest.h"
#include "platform/fd_closer.h"

namespace {

using Found = std::vector<std::optional<std::uint64_t>>;

// Reads of the local file go through one buffer of this size, mostly front to back.
constexpr std::size_t kBufferBytes = 1 << 20;
// libzck keeps every chunk it cut in a temporary file until its context is freed: a cut starts
// afresh, at the end of its last whole chunk, once it went this far.
constexpr std::uint64_t kCutWindowBytes = 8 << 20;

class LocalFile {
 public:
  explicit LocalFile(int fd) : fd_(fd) {}

  bool Open() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return false;
    size_ = static_cast<std::uint64_t>(status.st_size);
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }

  std::uint64_t size() const { return size_; }

  // Up to `length` bytes from `offset` on (at least one before the file's end, none at it);
  // nothing when the file cannot be read.
  std::optional<std::string_view> Read(std::uint64_t offset, std::size_t length) {
    if (offset < start_ || offset >= start_ + filled_) {
      if (offset >= size_) return std::string_view();
      ssize_t n = 0;
      do {
        n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(offset));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return std::nullopt;  // shorter than it was a moment ago
      start_ = offset;
      filled_ = static_cast<std::size_t>(n);
    }
    const auto at = static_cast<std::size_t>(offset - start_);
    return std::string_view(buffer_.data() + at, std::min(length, filled_ - at));
  }

  // The SHA-256 of [offset, offset + length), which must lie in the file.
  std::optional<std::string> Digest(std::uint64_t offset, std::uint64_t length) {
    while (length > 0) {
      const auto piece =
          Read(offset, static_cast<std::size_t>(std::min<std::uint64_t>(length, kBufferBytes)));
      if (!piece || piece->empty()) return std::nullopt;
      digest_.Update(*piece);
      offset += piece->size();
      length -= piece->size();
    }
    return digest_.RawDigest();
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
  std::vector<char> buffer_ = std::vector<char>(kBufferBytes);
  std::uint64_t start_ = 0;  // the buffer holds [start_, start_ + filled_)
  std::size_t filled_ = 0;
  platform::Digest digest_{platform::DigestKind::kSha256};
};

// A chunk of the local file as libzck cut it.
struct CutChunk {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string digest;  // SHA-256 of its bytes
};

enum class CutEnd { kAccepted, kFileEnd, kWindowFull, kFailed };

// libzck cutting as the publisher's libzck cut the new file (its automatic content-defined
// boundaries): the chunks are stored, not compressed, into /dev/null, and only their list and
// digests are used.
std::unique_ptr<zckCtx, ZckFree> NewCutter(int sink) {
  std::unique_ptr<zckCtx, ZckFree> zck(zck_create());
  if (!zck || !zck_init_write(zck.get(), sink) ||
      !zck_set_ioption(zck.get(), ZCK_UNCOMP_HEADER, 1) ||
      !zck_set_ioption(zck.get(), ZCK_COMP_TYPE, ZCK_COMP_NONE) ||
      !zck_set_ioption(zck.get(), ZCK_HASH_CHUNK_TYPE, ZCK_HASH_SHA256) ||
      // The whole local file's digest is never looked at: the cheapest libzck has.
      !zck_set_ioption(zck.get(), ZCK_HASH_FULL_TYPE, ZCK_HASH_SHA1)) {
    return nullptr;
  }
  return zck;
}

class LocalMatch {
 public:
  LocalMatch(const ChunkedHeader& target, LocalFile& local, int sink,
             const std::atomic<bool>& cancel)
      : target_(target),
        chunks_(target.chunks()),
        local_(local),
        sink_(sink),
        cancel_(cancel),
        found_(chunks_.size()),
        byDigest_(chunks_.size()) {
    for (std::size_t i = 0; i < byDigest_.size(); ++i) byDigest_[i] = i;
    std::sort(byDigest_.begin(), byDigest_.end(), [&](std::size_t a, std::size_t b) {
      return target_.plainDigest(a) < target_.plainDigest(b);
    });
  }

  // Each chunk is looked for where it lies if the file changed in place, shifted by what was
  // inserted or removed before it. Where it is not, the local file is cut from the end of the
  // last chunk found until a cut chunk is one of the new file's: libzck starts its rolling hash
  // afresh at every chunk's end, so from there its boundaries fall where the publisher's fell
  // wherever the bytes are the same, one chunk or two past a change. That chunk gives the shift
  // for the chunks after it. Only the changed places are cut, at libzck's pace; the rest costs
  // one SHA-256.
  std::optional<Found> Run() {
    std::size_t i = 0;
    std::int64_t shift = 0;    // local position less new position, for chunk i
    std::uint64_t resume = 0;  // the end of the last chunk found in the local file
    while (i < chunks_.size()) {
      if (cancel_) return std::nullopt;
      const FileChunk& chunk = chunks_[i];
      const std::int64_t at = static_cast<std::int64_t>(chunk.plainOffset) + shift;
      if (at >= 0 && static_cast<std::uint64_t>(at) + chunk.size <= local_.size()) {
        const auto digest = local_.Digest(static_cast<std::uint64_t>(at), chunk.size);
        if (!digest) return std::nullopt;
        if (*digest == target_.plainDigest(i)) {
          found_[i] = static_cast<std::uint64_t>(at);
          resume = static_cast<std::uint64_t>(at) + chunk.size;
          ++i;
          continue;
        }
      }
      std::size_t next = 0;
      CutChunk hit;
      switch (CutUntilKnown(resume, i, next, hit)) {
        case CutEnd::kFailed:
          return std::nullopt;
        case CutEnd::kAccepted:
          shift = static_cast<std::int64_t>(hit.offset) -
                  static_cast<std::int64_t>(chunks_[next].plainOffset);
          resume = hit.offset + hit.size;
          i = next + 1;
          break;
        default:
          return found_;  // the rest of the local file has none of the chunks from i on
      }
    }
    return found_;
  }

 private:
  // Cuts the local file from `from` on, recording every cut chunk the new file has, until one
  // is a chunk at `first` or later (its index in `next`), in windows of kCutWindowBytes.
  CutEnd CutUntilKnown(std::uint64_t from, std::size_t first, std::size_t& next, CutChunk& hit) {
    const auto accept = [&](const CutChunk& chunk) {
      const auto [begin, end] =
          std::equal_range(byDigest_.begin(), byDigest_.end(), chunk.digest,
                           [&](const auto& a, const auto& b) { return DigestOf(a) < DigestOf(b); });
      bool ahead = false;
      for (auto it = begin; it != end; ++it) {
        if (!found_[*it]) found_[*it] = chunk.offset;
        if (*it >= first && (!ahead || *it < next)) next = *it, ahead = true;
      }
      if (ahead) hit = chunk;
      return ahead;
    };
    for (;;) {
      std::uint64_t windowEnd = from;
      const CutEnd end = CutWindow(from, accept, windowEnd);
      if (end != CutEnd::kWindowFull) return end;
      from = windowEnd;
    }
  }

  std::string_view DigestOf(std::size_t index) const { return target_.plainDigest(index); }
  static std::string_view DigestOf(const std::string& digest) { return digest; }

  // One libzck context's worth of cutting from `from`: kAccepted when `accept` took a chunk,
  // kWindowFull (with where the last whole chunk ended in `windowEnd`) after kCutWindowBytes.
  CutEnd CutWindow(std::uint64_t from, const std::function<bool(const CutChunk&)>& accept,
                   std::uint64_t& windowEnd) {
    const auto zck = NewCutter(sink_);
    if (!zck) return CutEnd::kFailed;
    // libzck 1.2.3 frees its rolling hash's window only when a chunk ends: a context freed in
    // the middle of one would leak it.
    struct EndChunk {
      zckCtx* zck;
      ~EndChunk() { (void)zck_end_chunk(zck); }
    } const endChunk{zck.get()};
    std::uint64_t fed = from;
    std::uint64_t listed = from;  // where the next chunk libzck lists begins
    zckChunk* seen = nullptr;
    // The chunks libzck ended since last asked; true when `accept` took one.
    const auto takeEnded = [&]() -> std::optional<bool> {
      for (zckChunk* chunk = seen ? zck_get_next_chunk(seen) : zck_get_first_chunk(zck.get());
           chunk != nullptr; chunk = zck_get_next_chunk(chunk)) {
        seen = chunk;
        const ssize_t size = zck_get_chunk_size(chunk);
        if (size <= 0) continue;  // the dictionary's empty place
        CutChunk cut{listed, static_cast<std::uint64_t>(size), {}};
        if (!AppendChunkDigest(zck_get_chunk_digest_uncompressed(chunk), cut.digest))
          return std::nullopt;
        listed += cut.size;
        if (accept(cut)) return true;
      }
      return false;
    };
    for (;;) {
      if (cancel_) return CutEnd::kFailed;
      const auto piece = local_.Read(fed, 64 << 10);
      if (!piece) return CutEnd::kFailed;
      if (piece->empty()) {
        // The last chunk ends with the file; it is listed only once ended.
        if (zck_end_chunk(zck.get()) < 0) return CutEnd::kFailed;
        const auto taken = takeEnded();
        if (!taken) return CutEnd::kFailed;
        return *taken ? CutEnd::kAccepted : CutEnd::kFileEnd;
      }
      if (zck_write(zck.get(), piece->data(), piece->size()) != static_cast<ssize_t>(piece->size()))
        return CutEnd::kFailed;
      fed += piece->size();
      const auto taken = takeEnded();
      if (!taken) return CutEnd::kFailed;
      if (*taken) return CutEnd::kAccepted;
      if (fed - from >= kCutWindowBytes && listed > from) {
        windowEnd = listed;
        return CutEnd::kWindowFull;
      }
    }
  }

  const ChunkedHeader& target_;
  const std::vector<FileChunk>& chunks_;
  LocalFile& local_;
  const int sink_;
  const std::atomic<bool>& cancel_;
  Found found_;
  std::vector<std::size_t> byDigest_;  // the new file's chunks in the order of their digests
};

}  // namespace

std::optional<std::vector<std::optional<std::uint64_t>>> FindLocalChunks(
    const ChunkedHeader& target, int localFd, const std::atomic<bool>& cancel) {
  const platform::FdCloser sink{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  LocalFile local(localFd);
  if (sink.fd < 0 || !local.Open()) return std::nullopt;
  return LocalMatch(target, local, sink.fd, cancel).Run();
}
