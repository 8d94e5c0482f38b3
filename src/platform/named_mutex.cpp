/*
 * Implements per-user named mutexes as flock locks on files in a private folder. NamedMutexFolder
 * chooses the folder, EnsurePrivateFolder checks the fallback, and NamedMutexFileName maps a name
 * to a file. NamedMutexHolder's Acquire opens and locks that file, keeping the descriptor in fd_
 * while it owns the name, and Release closes it. IsNamedMutexHeld probes with a shared lock and
 * creates no file.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

bool KeptInFileName(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Retries on EINTR; O_NOFOLLOW refuses a symbolic link placed where the lock file should be, and
// mode 0600 applies only when the file is created.
int OpenLockFile(const fs::path& file, int flags) {
  int fd = -1;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

fs::path NamedMutexFolder(std::error_code& error) {
  error.clear();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored; an absolute one is used without the EnsurePrivateFolder checks.
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  fs::path fallback = "/tmp/korvantis-" + std::to_string(::geteuid());
  if (!EnsurePrivateFolder(fallback, error)) return {};
  return fallback;
}

bool EnsurePrivateFolder(const fs::path& folder, std::error_code& error) {
  error.clear();
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // mkdir applies the umask, which could leave the owner without access.
    if (::chmod(folder.c_str(), 0700) == 0) return true;
    error = LastError();
    return false;
  }
  if (errno != EEXIST) {
    error = LastError();
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR below.
  if (::lstat(folder.c_str(), &info) != 0) {
    error = LastError();
    return false;
  }
  // A mode such as 0750 is rejected because its group bits are set.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    error = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  return true;
}

// "a.b" becomes "a%2Eb.lock".
std::string NamedMutexFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (KeptInFileName(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out + ".lock";
}

NamedMutexHolder::NamedMutexHolder(std::string_view name) {
  const fs::path folder = NamedMutexFolder(error_);
  // When the folder cannot be found, the state stays kUnavailable and error_ holds the folder's
  // error.
  if (!folder.empty()) Acquire(name, folder);
}

NamedMutexHolder::NamedMutexHolder(std::string_view name, const fs::path& folder) {
  Acquire(name, folder);
}

NamedMutexHolder::~NamedMutexHolder() {
  Release();
}

// The moved-from object keeps fd_ at -1, so its destructor closes nothing.
NamedMutexHolder::NamedMutexHolder(NamedMutexHolder&& other) noexcept
    : fd_(other.fd_), state_(other.state_), error_(other.error_) {
  other.fd_ = -1;
  other.state_ = State::kUnavailable;
}

NamedMutexHolder& NamedMutexHolder::operator=(NamedMutexHolder&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    state_ = other.state_;
    error_ = other.error_;
    other.fd_ = -1;
    other.state_ = State::kUnavailable;
  }
  return *this;
}

void NamedMutexHolder::Acquire(std::string_view name, const fs::path& folder) {
  const int fd = OpenLockFile(folder / NamedMutexFileName(name), O_RDWR | O_CREAT);
  if (fd < 0) {
    error_ = LastError();
    return;
  }
  // The XDG base directory rules let the system clean away runtime files untouched for six hours
  // unless their sticky bit is set; a holder running that long must keep its file.
  ::fchmod(fd, S_ISVTX | 0600);
  // flock locks belong to the open file description, so a second holder in this process opens the
  // file anew and gets EWOULDBLOCK here.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    state_ = State::kOwned;
    return;
  }
  error_ = LastError();
  state_ = errno == EWOULDBLOCK ? State::kHeldElsewhere : State::kUnavailable;
  ::close(fd);
}

void NamedMutexHolder::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

bool IsNamedMutexHeld(std::string_view name) {
  std::error_code error;
  const fs::path folder = NamedMutexFolder(error);
  return !folder.empty() && IsNamedMutexHeld(name, folder);
}

bool IsNamedMutexHeld(std::string_view name, const fs::path& folder) {
  const int fd = OpenLockFile(folder / NamedMutexFileName(name), O_RDONLY);
  if (fd < 0) return false;
  // A shared lock is refused only while someone holds the exclusive lock; other failures count as
  // not held. Closing the descriptor drops the probe's lock.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace platform
