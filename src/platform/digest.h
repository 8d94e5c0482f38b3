#pragma once
// Message digests (MD5 for the published patcher identity, SHA-256 for signed releases) over
// OpenSSL's EVP interface, fed piece by piece so that a file can be hashed while it arrives.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

enum class DigestKind { kMd5, kSha256 };

class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;

  void Update(std::string_view bytes);
  // The digest of everything fed so far, in lower-case hex; the object starts over afterwards.
  std::string HexDigest();
  // The same as bytes (32 for SHA-256), for digests kept or compared by the thousand.
  std::string RawDigest();

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* context) const;
  };
  DigestKind kind_;
  std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

// The bytes written as hexadecimal `text` (two digits a byte, no separators); nothing when it is
// not that.
std::optional<std::string> BytesFromHex(std::string_view text);

// The digest of `bytes`, in lower-case hex.
std::string DigestHex(DigestKind kind, std::string_view bytes);

// The digest of the file's first `limit` bytes (of all of them by default); nothing when it
// cannot be read that far.
std::optional<std::string> FileDigestHex(const std::filesystem::path& path, DigestKind kind,
                                         std::optional<std::uint64_t> limit = std::nullopt);

// The digest of the first `length` bytes of the open file `fd` (read from its start, whatever
// its position); nothing when it cannot be read that far.
std::optional<std::string> DescriptorDigestHex(int fd, DigestKind kind, std::uint64_t length);

// The digest of the file `name` in the open folder `folder` (a symbolic link is not followed);
// nothing when it cannot be opened or read to its end.
std::optional<std::string> FileDigestHexAt(int folder, const std::string& name, DigestKind kind);

// Feeds the file's first `length` bytes to `digest`; false when it cannot be read that far.
bool FeedFile(Digest& digest, const std::filesystem::path& path, std::uint64_t length);

}  // namespace platform
