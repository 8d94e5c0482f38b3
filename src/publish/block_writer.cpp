/*
 * Produces zchunk copies of large files and measures how much of such a copy an older file already
 * holds. WriteBlockCopy streams the source through libzck into an existing target file, flushes
 * it, and reads back digests of the whole file and of its header. BytesHeldBy reopens such a copy,
 * parses the header using those stored facts, and totals the chunks found in the older file. File
 * read failures throw kExitNoInput, and failures on the chunked copy throw kExitCannotWrite.
 */
#include "publish/block_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "patch/chunked_header.h"
#include "patch/local_chunks.h"
#include "patch/zck_library.h"
#include "platform/digest.h"
#include "platform/fd_closer.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

[[noreturn]] void Failed(const fs::path& target, const std::string& why) {
  throw PublishError(kExitCannotWrite, "cannot write the chunked copy " + target.string() + ": " + why);
}

}  // namespace

std::string BlockCopyName(std::string_view memberName) {
  std::string safe;
  for (const char c : memberName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  if (safe.size() > 100) safe.resize(100);  // file systems allow 255 bytes a name
  // A leading "." becomes "_", so the name can never be "." or ".." or a hidden file. For example,
  // "../a b" becomes "__._a_b" before the digest is added.
  if (safe.starts_with('.')) safe.front() = '_';
  // The first 16 hex characters of the full name's SHA-256 keep names apart that collapse to the
  // same safe text, such as "a b" and "a/b".
  const std::string digest = platform::DigestHex(platform::DigestKind::kSha256, memberName);
  return safe + "-" + digest.substr(0, 16) + ".zck";
}

BlockCopy WriteBlockCopy(const fs::path& source, const fs::path& target, const std::string& path) {
  const platform::FdCloser in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw PublishError(kExitNoInput, "cannot read " + source.string());
  // There is no O_CREAT, so the target has to exist already. O_RDWR lets the digests below read
  // the written file back through the same descriptor.
  const platform::FdCloser out{::open(target.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC)};
  if (out.fd < 0) Failed(target, "cannot open it");
  const std::unique_ptr<zckCtx, ZckFree> zck(zck_create());
  if (!zck || !zck_init_write(zck.get(), out.fd)) Failed(target, "libzck cannot start");
  // The plain bytes' digests let a patcher match chunks of its own uncompressed copy; SHA-256
  // for both, the digest the patcher checks every chunk with.
  if (!zck_set_ioption(zck.get(), ZCK_UNCOMP_HEADER, 1) ||
      !zck_set_ioption(zck.get(), ZCK_HASH_CHUNK_TYPE, ZCK_HASH_SHA256) ||
      !zck_set_ioption(zck.get(), ZCK_COMP_TYPE, ZCK_COMP_ZSTD)) {
    Failed(target, zck_get_error(zck.get()));
  }
  std::vector<char> buffer(1 << 20);
  ssize_t n = 0;
  while ((n = ::read(in.fd, buffer.data(), buffer.size())) > 0) {
    // A short count from zck_write counts as a failure, so every byte read has been handed to
    // libzck.
    if (zck_write(zck.get(), buffer.data(), static_cast<std::size_t>(n)) != n)
      Failed(target, zck_get_error(zck.get()));
  }
  if (n < 0) throw PublishError(kExitNoInput, "cannot read " + source.string());
  if (!zck_close(zck.get())) Failed(target, zck_get_error(zck.get()));
  const ssize_t headerSize = zck_get_header_length(zck.get());
  const off_t size = ::lseek(out.fd, 0, SEEK_END);
  // The file size comes from seeking to the end after zck_close. The header length must be
  // positive and fit inside the file.
  if (headerSize <= 0 || size < headerSize) Failed(target, "libzck wrote no header");
  if (::fsync(out.fd) != 0) Failed(target, "it does not reach the disk");
  BlockCopy copy;
  copy.path = path;
  copy.size = static_cast<std::uint64_t>(size);
  // A failed digest yields an empty string, which the check below turns into a write failure.
  copy.sha256 =
      platform::DescriptorDigestHex(out.fd, platform::DigestKind::kSha256, copy.size).value_or("");
  copy.headerSize = static_cast<std::uint64_t>(headerSize);
  copy.headerSha256 =
      platform::DescriptorDigestHex(out.fd, platform::DigestKind::kSha256, copy.headerSize)
          .value_or("");
  if (copy.sha256.empty() || copy.headerSha256.empty()) Failed(target, "it cannot be read back");
  return copy;
}

std::uint64_t BytesHeldBy(const fs::path& copy, const BlockCopy& facts, std::uint64_t plainSize,
                          const fs::path& older) {
  const platform::FdCloser in{::open(copy.c_str(), O_RDONLY | O_CLOEXEC)};
  const platform::FdCloser old{::open(older.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) Failed(copy, "it cannot be read back");
  if (old.fd < 0) throw PublishError(kExitNoInput, "cannot read " + older.string());
  std::string why;
  const auto header = ChunkedHeader::Read(in.fd, facts.headerSize, facts.size, plainSize, why);
  if (!header) Failed(copy, why);
  // An atomic flag held false for the whole search, as FindLocalChunks expects one.
  const std::atomic<bool> never{false};
  const auto found = FindLocalChunks(*header, old.fd, never);
  if (!found) throw PublishError(kExitNoInput, "cannot read " + older.string());
  std::uint64_t held = 0;
  // The total is the sum of the chunk sizes from the header for every index the search marks as
  // found.
  for (std::size_t i = 0; i < found->size(); ++i)
    if ((*found)[i]) held += header->chunks()[i].size;
  return held;
}

}  // namespace publish
