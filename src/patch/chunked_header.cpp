#include "patch/chunked_header.h"

#include <unistd.h>

#include "patch/zck_library.h"
#include "platform/digest.h"

namespace {

// libzck logs to standard error by default; its reasons reach us through zck_get_error.
void QuietLibrary() {
  static const bool quiet = [] {
    zck_set_log_level(ZCK_LOG_NONE);
    return true;
  }();
  (void)quiet;
}

}  // namespace

ChunkedHeader::~ChunkedHeader() { zck_free(&zck_); }

std::unique_ptr<ChunkedHeader> ChunkedHeader::Read(int fd, std::uint64_t headerSize,
                                                   std::uint64_t fileSize,
                                                   std::uint64_t plainSize, std::string& why) {
  QuietLibrary();
  zckCtx* zck = zck_create();
  if (zck == nullptr) {
    why = "libzck cannot start";
    return nullptr;
  }
  std::unique_ptr<ChunkedHeader> header(new ChunkedHeader(zck, fd));
  // libzck reads from the descriptor's position; the header is at its start. Told the signed
  // length, it refuses a lead that claims another before it reads further.
  if (::lseek(fd, 0, SEEK_SET) != 0 || !zck_init_adv_read(zck, fd) ||
      !zck_set_ioption(zck, ZCK_VAL_HEADER_LENGTH, static_cast<ssize_t>(headerSize)) ||
      !zck_read_lead(zck) || !zck_read_header(zck)) {
    why = std::string("the header does not read: ") + zck_get_error(zck);
    return nullptr;
  }
  if (!header->ListChunks(headerSize, fileSize, plainSize, why)) return nullptr;
  return header;
}

bool ChunkedHeader::ListChunks(std::uint64_t headerSize, std::uint64_t fileSize,
                               std::uint64_t plainSize, std::string& why) {
  if (zck_get_header_length(zck_) != static_cast<ssize_t>(headerSize)) {
    why = "the header's length is not the signed one";
    return false;
  }
  if (zck_get_chunk_hash_type(zck_) != ZCK_HASH_SHA256) {
    why = "the chunks carry no SHA-256 digests";
    return false;
  }
  zckChunk* chunk = zck_get_first_chunk(zck_);
  // The first chunk is the compression dictionary; a copy made with one is not ours.
  if (chunk == nullptr || zck_get_chunk_size(chunk) != 0) {
    why = "the copy has a dictionary";
    return false;
  }
  std::uint64_t position = headerSize;
  std::uint64_t plain = 0;
  for (chunk = zck_get_next_chunk(chunk); chunk != nullptr; chunk = zck_get_next_chunk(chunk)) {
    const ssize_t start = zck_get_chunk_start(chunk);
    const ssize_t compressed = zck_get_chunk_comp_size(chunk);
    const ssize_t size = zck_get_chunk_size(chunk);
    if (start < 0 || compressed <= 0 || size <= 0 ||
        static_cast<std::uint64_t>(size) > kMaxChunkBytes ||
        static_cast<std::uint64_t>(compressed) > kMaxChunkBytes ||
        static_cast<std::uint64_t>(start) != position ||
        static_cast<std::uint64_t>(compressed) > fileSize - position ||
        static_cast<std::uint64_t>(size) > plainSize - plain) {
      why = "chunk " + std::to_string(chunks_.size() + 1) + " lies outside the copy's bounds";
      return false;
    }
    if (!AppendChunkDigest(zck_get_chunk_digest(chunk), digests_) ||
        !AppendChunkDigest(zck_get_chunk_digest_uncompressed(chunk), plainDigests_)) {
      why = "chunk " + std::to_string(chunks_.size() + 1) + " lacks its digests";
      return false;
    }
    chunks_.push_back({position, static_cast<std::uint64_t>(compressed),
                       static_cast<std::uint64_t>(size), plain});
    handles_.push_back(chunk);
    position += static_cast<std::uint64_t>(compressed);
    plain += static_cast<std::uint64_t>(size);
  }
  if (position != fileSize || plain != plainSize) {
    why = "the chunks do not add up to the signed sizes";
    return false;
  }
  return true;
}

bool ChunkedHeader::HasChunk(std::size_t i) const {
  const FileChunk& chunk = chunks_.at(i);
  std::vector<char> bytes(chunk.compressedSize);
  if (::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(chunk.start)) !=
      static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  platform::Digest digest(platform::DigestKind::kSha256);
  digest.Update({bytes.data(), bytes.size()});
  return digest.RawDigest() ==
         std::string_view(digests_).substr(i * kChunkDigestBytes, kChunkDigestBytes);
}

bool ChunkedHeader::InflateChunk(std::size_t i, std::vector<char>& out) const {
  // libzck 1.2.3 inflates some chunks whose bytes differ from their digest (the fuzzer found
  // one): the digest is checked here first.
  if (!HasChunk(i)) return false;
  const FileChunk& chunk = chunks_.at(i);
  out.resize(chunk.size);
  const ssize_t n = zck_get_chunk_data(handles_[i], out.data(), out.size());
  if (n == static_cast<ssize_t>(out.size())) return true;
  // A failed chunk leaves libzck's error set; the next chunk may still be good.
  (void)zck_clear_error(zck_);
  return false;
}
