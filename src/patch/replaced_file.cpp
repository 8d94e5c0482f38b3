#include "patch/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;

// Unlinks a non-folder entry at `path`; returns the execute bits it had (0 when there was none).
// False when an entry stays in the way.
bool RemoveOld(const char* path, mode_t& oldExecuteBits) {
  oldExecuteBits = 0;
  struct stat old {};
  if (::lstat(path, &old) != 0) return errno == ENOENT;
  if (S_ISDIR(old.st_mode)) return false;
  if (S_ISREG(old.st_mode)) oldExecuteBits = old.st_mode & kExecuteBits;
  return ::unlink(path) == 0 || errno == ENOENT;
}

}  // namespace

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReplacedFile::Create(const std::filesystem::path& path, unsigned executeBits) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_t oldExecuteBits = 0;
  if (!RemoveOld(path.c_str(), oldExecuteBits)) return false;
  const bool executable = oldExecuteBits != 0 || (executeBits & kExecuteBits) != 0;
  // O_EXCL with O_NOFOLLOW: whatever appeared in between is not written through.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               executable ? 0777 : 0666);
  return fd_ >= 0;
}

bool ReplacedFile::Write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool ReplacedFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 && ::close(fd) == 0;
}
