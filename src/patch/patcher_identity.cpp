/*
 * Computes digests of the patcher executable: one MD5 hex string for the session's identity, or
 * MD5, SHA-256 and size together in one pass. MakePatcherIdentity stores the MD5 in the session
 * and, given a file name, also writes it atomically to that file.
 */
#include "patch/patcher_identity.h"

#include <fstream>
#include <vector>

#include "patch/patch_session.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/process.h"

std::optional<std::string> FileMd5Hex(const std::filesystem::path& path) {
  return platform::FileDigestHex(path, platform::DigestKind::kMd5);
}

std::optional<PatcherFileDigests> ReadPatcherDigests(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  platform::Digest md5(platform::DigestKind::kMd5);
  platform::Digest sha256(platform::DigestKind::kSha256);
  PatcherFileDigests digests;
  std::vector<char> buffer(64 * 1024);
  // The loop runs while a full read succeeds or the last short read still returned bytes. A 150
  // KiB file gives two 64 KiB chunks, then a 22 KiB chunk whose read fails at end of file.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const std::string_view chunk(buffer.data(), static_cast<size_t>(in.gcount()));
    md5.Update(chunk);
    sha256.Update(chunk);
    digests.size += chunk.size();
  }
  // Reaching end of file sets eof and fail, which is expected here; only bad() marks a real read
  // error.
  if (in.bad()) return std::nullopt;
  digests.md5 = md5.HexDigest();
  digests.sha256 = sha256.HexDigest();
  return digests;
}

bool MakePatcherIdentity(PatchSession& app, const std::wstring& fileName,
                         const std::filesystem::path& executable) {
  // An empty path falls back to the running executable.
  const auto digest = FileMd5Hex(executable.empty() ? platform::ExecutablePath() : executable);
  if (!digest) return false;
  app.SetPatcherDigest(*digest);
  // An empty file name only records the digest in the session.
  if (fileName.empty()) return true;
  return platform::WriteFileAtomically(platform::ResolvePath(fileName), *digest);
}
