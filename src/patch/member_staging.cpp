/*
 * Keeps fetched files in a private folder of the game folder, held open as a descriptor, so every
 * later call names entries relative to it with no-follow flags. A Part writes "<sha256>.part" and
 * renames it to "<sha256>" only after StageMember has seen all its bytes checked. Place later
 * renames or copies that file to its game name, and Has re-hashes a staged file before counting
 * it. Clear removes the files and then the folder; Discard and Exists look the folder up by name
 * without an instance.
 */
#include "patch/member_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/digest.h"
#include "platform/fd_closer.h"

namespace {

constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;
// The copy of a staged file made for a name that is not its last.
constexpr const char* kPlacing = "placing";

std::string Errno() {
  return std::strerror(errno);
}

// The process's umask, read without setting it: umask() would change it for every thread for a
// moment, and a file another thread creates meanwhile would get the wrong mode.
mode_t ProcessUmask() {
  // When the file or its "Umask:" line is absent this falls back to 022; the text after the
  // six-character tag is parsed as octal.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

StagingFolder::StagingFolder() {
  const platform::FolderFd root = platform::OpenRootFolder(".");
  if (!root.valid()) return;
  const std::string name(kStagingFolderName);
  // An existing entry of that name is accepted here. O_DIRECTORY and O_NOFOLLOW then make the open
  // fail when that entry is a link or not a folder, leaving valid() false.
  if (::mkdirat(root.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return;
  folder_ = platform::FolderFd(
      ::openat(root.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool StagingFolder::Has(const std::string& sha256, std::uint64_t size) const {
  struct stat status {};
  if (::fstatat(folder_.get(), sha256.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // The size is compared before hashing, so a wrong-sized file is dropped cheaply. Any entry that
  // fails a test is unlinked, so a later Part can write the name afresh.
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) == size &&
      platform::FileDigestHexAt(folder_.get(), sha256, platform::DigestKind::kSha256) == sha256) {
    return true;
  }
  ::unlinkat(folder_.get(), sha256.c_str(), 0);
  return false;
}

StagingFolder::Part::Part(const StagingFolder& staging, std::string sha256)
    : staging_(staging), sha256_(std::move(sha256)) {
  // O_TRUNC restarts a ".part" left by a killed run, because its bytes were never checked.
  fd_ = ::openat(staging_.folder_.get(), (sha256_ + ".part").c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}

StagingFolder::Part::~Part() {
  // A kept Part has fd_ -1 here, so only an unfinished file is closed and removed.
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlinkat(staging_.folder_.get(), (sha256_ + ".part").c_str(), 0);
}

MemberStreamResult StageMember(const StagingFolder& staging, ArchiveByteStream& stream,
                               const IndexedMember& member, std::string& why) {
  StagingFolder::Part part(staging, member.sha256);
  if (!part.valid()) {
    why = "cannot be staged: " + Errno();
    return MemberStreamResult::kWriteFailed;
  }
  const MemberStreamResult result = ExtractMember(
      stream, member,
      [&](std::span<const char> bytes) {
        return part.Write({bytes.data(), bytes.size()});
      },
      why);
  if (result == MemberStreamResult::kWriteFailed) why += ": " + Errno();
  if (result != MemberStreamResult::kDone) return result;
  if (!part.Keep()) {
    why = "cannot be staged: " + Errno();
    return MemberStreamResult::kWriteFailed;
  }
  return result;
}

bool StagingFolder::Part::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as a failure, so the loop cannot spin on a disk that takes
    // nothing.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool StagingFolder::Part::Keep() {
  // fd_ becomes -1 first, so the destructor neither closes the descriptor again nor unlinks under
  // the kept name.
  const int fd = std::exchange(fd_, -1);
  const std::string part = sha256_ + ".part";
  const bool written = ::close(fd) == 0 && ::renameat(staging_.folder_.get(), part.c_str(),
                                                      staging_.folder_.get(), sha256_.c_str()) == 0;
  if (!written) ::unlinkat(staging_.folder_.get(), part.c_str(), 0);
  return written;
}

bool StagingFolder::Place(const std::string& sha256, int folder, const std::string& leaf,
                          bool executable, bool lastName, std::string& why) const {
  struct stat old {};
  mode_t executeBits = executable ? kExecuteBits : 0;
  if (::fstatat(folder, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    // A symbolic link in the way is neither followed nor removed here: the renameat below replaces
    // the link entry itself.
    if (S_ISDIR(old.st_mode)) {
      if (::unlinkat(folder, leaf.c_str(), AT_REMOVEDIR) != 0) {
        why = "a folder that is not empty is in its place";
        return false;
      }
    } else if (S_ISREG(old.st_mode)) {
      // A replaced regular file passes on its execute bits, so an executable game file stays
      // executable even when the index marks the member plain.
      executeBits |= old.st_mode & kExecuteBits;
    }
  }
  // Every name gets an inode of its own, as unpacking gives it: the last name the staged file
  // itself, the others a copy, so that a change to one file (or its execute bit) is not a
  // change to another.
  std::string placed = sha256;
  if (!lastName) {
    if (!Copy(sha256, executeBits, why)) return false;
    placed = kPlacing;
  } else if (executeBits != 0) {
    struct stat staged {};
    if (::fstatat(folder_.get(), sha256.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) {
      why = "its fetched copy is gone: " + Errno();
      return false;
    }
    // Added bits are masked by the umask, as they would be for a newly made file: mode 0644 with
    // umask 022 becomes 0755, and with umask 077 becomes 0744.
    const mode_t mode = (staged.st_mode | (executeBits & ~ProcessUmask())) & 07777;
    if (::fchmodat(folder_.get(), sha256.c_str(), mode, 0) != 0) {
      why = "cannot be made executable: " + Errno();
      return false;
    }
  }
  if (::renameat(folder_.get(), placed.c_str(), folder, leaf.c_str()) != 0) {
    why = "cannot be put in place: " + Errno();
    // Only the copy is removed on failure; the staged file stays for another try.
    if (!lastName) ::unlinkat(folder_.get(), kPlacing, 0);
    return false;
  }
  return true;
}

// A leftover "placing" from an earlier failed placement is unlinked first, because the O_EXCL open
// refuses an existing name. A copy that fails partway is unlinked as well.
bool StagingFolder::Copy(const std::string& sha256, mode_t executeBits, std::string& why) const {
  ::unlinkat(folder_.get(), kPlacing, 0);
  const platform::FdCloser from{
      ::openat(folder_.get(), sha256.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (from.fd < 0) {
    why = "its fetched copy is gone: " + Errno();
    return false;
  }
  // Made as unpacking makes a file: the process's umask applies.
  const platform::FdCloser to{::openat(folder_.get(), kPlacing,
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       0666 | executeBits)};
  if (to.fd < 0) {
    why = "cannot be copied: " + Errno();
    return false;
  }
  for (;;) {
    // Copies up to 1 GiB per call, with null offsets so both descriptors' positions advance, until
    // a call returns 0 at the source's end.
    const ssize_t n = ::copy_file_range(from.fd, nullptr, to.fd, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) {
      why = "cannot be copied: " + Errno();
      ::unlinkat(folder_.get(), kPlacing, 0);
      return false;
    }
  }
}

bool StagingFolder::Exists() {
  const platform::FolderFd root = platform::OpenRootFolder(".");
  const std::string name(kStagingFolderName);
  struct stat status {};
  return root.valid() && ::fstatat(root.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

void StagingFolder::Discard() {
  // Exists is asked first because the constructor would make the folder when it is missing.
  if (Exists()) StagingFolder().Clear();
}

int StagingFolder::Open(const std::string& name, int flags) const {
  return ::openat(folder_.get(), name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void StagingFolder::Remove(const std::string& name) const {
  ::unlinkat(folder_.get(), name.c_str(), 0);
}

void StagingFolder::Clear() {
  if (!folder_.valid()) return;
  // Entries are unlinked as files. After folder_ is reset, which closes its descriptor, the folder
  // itself is removed only if that left it empty.
  for (const std::string& name : platform::ListFolder(folder_)) {
    ::unlinkat(folder_.get(), name.c_str(), 0);
  }
  folder_ = platform::FolderFd();
  const platform::FolderFd root = platform::OpenRootFolder(".");
  if (root.valid()) ::unlinkat(root.get(), std::string(kStagingFolderName).c_str(), AT_REMOVEDIR);
}
