#include "patch/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "patch/background_closer.h"
#include "platform/folder_beneath.h"

namespace {

constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;

// Unlinks a non-folder entry at `path` and reports the execute bits it had (0 when there was
// none). A regular file's inode stays referenced until `oldFiles` closes it, so that freeing its
// blocks does not hold up the caller. False when an entry stays in the way.
bool RemoveOld(int folder, const char* name, mode_t& oldExecuteBits, BackgroundCloser& oldFiles) {
  oldExecuteBits = 0;
  const int old = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (old < 0) return errno == ENOENT;
  struct stat status {};
  if (::fstat(old, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(old);
    return false;
  }
  const bool removed = ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
  if (S_ISREG(status.st_mode) && removed) {
    oldExecuteBits = status.st_mode & kExecuteBits;
    oldFiles.Close(old, static_cast<std::uint64_t>(status.st_blocks) * 512);
  } else {
    ::close(old);
  }
  return removed;
}

}  // namespace

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReplacedFile::Create(int folder, const std::string& name, unsigned executeBits,
                          BackgroundCloser& oldFiles, bool listed) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!platform::IsSingleComponent(name)) return false;
  // O_EXCL with O_NOFOLLOW: whatever appeared in between is not written through.
  const auto createNew = [&](bool executable) {
    fd_ = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   executable ? 0777 : 0666);
    return fd_ >= 0;
  };
  const bool wanted = (executeBits & kExecuteBits) != 0;
  if (!listed && (createNew(wanted) || errno != EEXIST)) return fd_ >= 0;
  mode_t oldExecuteBits = 0;
  if (!RemoveOld(folder, name.c_str(), oldExecuteBits, oldFiles)) return false;
  return createNew(oldExecuteBits != 0 || wanted);
}

// NOLINTNEXTLINE(readability-make-member-function-const): it changes the file, not the object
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
