/*
 * Wraps OpenSSL's EVP digest context for MD5 and SHA-256 and builds the program's hashing helpers
 * on it: whole buffers, descriptors read by offset, files by path or relative to a folder
 * descriptor, and hex text back to bytes. Each helper makes its own Digest, feeds it through
 * Update in pieces of at most 1 MiB, and ends with HexDigest, which also rearms the context.
 */
#include "platform/digest.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

const EVP_MD* Algorithm(DigestKind kind) {
  // Any kind other than kMd5 gives SHA-256.
  return kind == DigestKind::kMd5 ? EVP_md5() : EVP_sha256();
}

}  // namespace

void Digest::ContextFree::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

Digest::Digest(DigestKind kind) : kind_(kind), context_(EVP_MD_CTX_new()) {
  // Both algorithms are in every OpenSSL build; failing here means no memory.
  if (!context_ || EVP_DigestInit_ex(context_.get(), Algorithm(kind), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::Update(std::string_view bytes) {
  EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Digest::RawDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &length);
  // Reinitialising after the final step lets the same Digest start on a new input.
  EVP_DigestInit_ex(context_.get(), Algorithm(kind_), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Digest::HexDigest() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : RawDigest()) {
    const auto byte = static_cast<unsigned char>(c);
    // The high nibble comes first, so the byte 0x3c gives "3c".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

bool FeedFile(Digest& digest, const std::filesystem::path& path, std::uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(1 << 20);
  while (length > 0) {
    const auto wanted =
        static_cast<std::streamsize>(std::min<std::uint64_t>(length, buffer.size()));
    in.read(buffer.data(), wanted);
    // A file shorter than `length` gives a short read and false.
    if (in.gcount() != wanted) return false;
    digest.Update({buffer.data(), static_cast<size_t>(wanted)});
    length -= static_cast<std::uint64_t>(wanted);
  }
  return true;
}

std::optional<std::string> BytesFromHex(std::string_view text) {
  // An empty or odd-length text is refused before OpenSSL sees it, since "abc" has no whole last
  // byte.
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  const std::string terminated(text);  // OpenSSL reads up to a NUL
  std::string bytes(text.size() / 2, '\0');
  std::size_t length = 0;
  // The separator '\0' means the pairs stand side by side, and the length check refuses a text
  // that decoded to fewer bytes than half its length.
  if (OPENSSL_hexstr2buf_ex(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &length,
                            terminated.c_str(), '\0') != 1 ||
      length != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::string DigestHex(DigestKind kind, std::string_view bytes) {
  Digest digest(kind);
  digest.Update(bytes);
  return digest.HexDigest();
}

std::optional<std::string> DescriptorDigestHex(int fd, DigestKind kind, std::uint64_t length) {
  Digest digest(kind);
  std::vector<char> buffer(1 << 20);
  std::uint64_t offset = 0;
  while (offset < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes before `length` is reached means the file is shorter, which fails just like a
    // read error.
    if (n <= 0) return std::nullopt;
    digest.Update({buffer.data(), static_cast<std::size_t>(n)});
    offset += static_cast<std::uint64_t>(n);
  }
  return digest.HexDigest();
}

std::optional<std::string> FileDigestHexAt(int folder, const std::string& name, DigestKind kind) {
  // O_NOFOLLOW refuses a symbolic link as the final component, so only a file that itself lies in
  // `folder` is hashed.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Digest digest(kind);
  std::vector<char> buffer(1 << 20);
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
    digest.Update({buffer.data(), static_cast<std::size_t>(n)});
  ::close(fd);
  // The loop ends on 0 at end of file or on -1 at an error, and only the first yields a digest.
  if (n != 0) return std::nullopt;
  return digest.HexDigest();
}

std::optional<std::string> FileDigestHex(const std::filesystem::path& path, DigestKind kind,
                                         std::optional<std::uint64_t> limit) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  // A limit beyond the file's size fails before any read, so limit 100 on a 60-byte file gives
  // nullopt. Without a limit, the whole file is hashed.
  if (ec || (limit && *limit > size)) return std::nullopt;
  Digest digest(kind);
  if (!FeedFile(digest, path, limit.value_or(size))) return std::nullopt;
  return digest.HexDigest();
}

}  // namespace platform
