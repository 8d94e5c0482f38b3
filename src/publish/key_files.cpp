/*
 * Writes and reads the operator's release key files. WriteKeyPair refuses when either file already
 * exists. It makes the folder owner-only when it creates it, then writes each PEM through
 * WriteNewFile, which creates the file exclusively and syncs it before returning. ReadPrivateKey
 * and ReadPublicKeys both read through ReadKeyFile with a size cap, then check that the content is
 * Ed25519. The private key is also refused when its mode lets group or others in.
 */
#include "publish/key_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/signature.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// Far above a PEM file of a few keys.
constexpr std::uintmax_t kMaxKeyFileBytes = 64 * 1024;

// Creates `path` with `mode`, never over an existing file.
void WriteNewFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  // O_CREAT with O_EXCL fails when anything exists at the path, a symlink included, so a file that
  // appears after WriteKeyPair's existence check is never written over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw PublishError(kExitCannotWrite, "cannot create " + path.string());
  // The umask may only take bits away; the mode must not depend on it either way.
  bool written = ::fchmod(fd, mode) == 0;
  // A short write leaves the rest of `bytes` for the next round; a write of zero bytes or an error
  // other than EINTR ends the loop with `written` false.
  while (written && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // fsync runs even after a failed write, and its own failure also counts, so a key that may not
  // have reached the disk is reported as unwritten.
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written) throw PublishError(kExitCannotWrite, "cannot write " + path.string());
}

std::string ReadKeyFile(const fs::path& path) {
  auto text = platform::ReadFileBytes(path, kMaxKeyFileBytes);
  if (!text) throw PublishError(kExitNoInput, "cannot read the key file " + path.string());
  return *text;
}

}  // namespace

void WriteKeyPair(const fs::path& folder) {
  const fs::path privatePath = folder / kPrivateKeyName;
  const fs::path publicPath = folder / kPublicKeyName;
  std::error_code error;
  for (const fs::path& path : {privatePath, publicPath}) {
    // symlink_status rather than status, so a symlink at the path, even one pointing nowhere,
    // counts as existing and is refused.
    if (fs::exists(fs::symlink_status(path, error))) {
      throw PublishError(kExitCannotWrite,
                         path.string() + " exists already; a key pair is never overwritten");
    }
  }
  // A folder made here is its owner's alone, whatever the umask: a key beside others' files can
  // be swapped for theirs.
  const bool made = fs::create_directories(folder, error);
  // Only when this call created `folder` itself does it get owner_all; an existing folder keeps
  // its mode, and folders created above it are not changed.
  if (!error && made) fs::permissions(folder, fs::perms::owner_all, error);
  if (error) throw PublishError(kExitCannotWrite, "cannot create the folder " + folder.string());
  const auto pair = platform::GenerateEd25519KeyPair();
  if (!pair) throw PublishError(kExitCannotWrite, "cannot make a key pair");
  // The private key gets 0600 and the public key 0644; fchmod in WriteNewFile makes these exact
  // regardless of the umask.
  WriteNewFile(privatePath, pair->privatePem, 0600);
  WriteNewFile(publicPath, pair->publicPem, 0644);
}

std::string ReadPrivateKey(const fs::path& path) {
  std::string pem = ReadKeyFile(path);
  // PublicPemOf succeeding is what shows that the PEM holds an Ed25519 private key; its result is
  // not used further here.
  if (!platform::PublicPemOf(pem))
    throw PublishError(kExitDataError, path.string() + " holds no Ed25519 private key");
  struct stat facts {};
  // Any bit of 077 refuses, e.g. a file of mode 0640 yields "(mode 0640)"; when stat itself fails,
  // the check is skipped and the key is returned.
  if (::stat(path.c_str(), &facts) == 0 && (facts.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.st_mode & 07777));
    throw PublishError(kExitDataError, path.string() + " may be read or changed by others (mode " +
                                           mode + "); make it its owner's alone: chmod 600 " +
                                           path.string());
  }
  return pem;
}

std::vector<std::string> ReadPublicKeys(const fs::path& path) {
  auto keys = platform::ReadEd25519PublicKeys(ReadKeyFile(path));
  if (!keys) {
    throw PublishError(kExitDataError,
                       path.string() + " holds something other than Ed25519 public keys");
  }
  return *keys;
}

}  // namespace publish
