/*
 * Opens folders beneath a root descriptor. OpenPrefix tries openat2 with RESOLVE_BENEATH. Once the
 * kernel answers ENOSYS or EPERM, a process-wide flag sends this and every later call to
 * OpenWithoutLinks, which opens one component at a time with O_NOFOLLOW. OpenFolderBeneath
 * validates the relative path and opens it whole; on ENOENT with create, it makes each missing
 * folder with mkdirat inside its already-opened parent.
 */
#include "platform/folder_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Set once the kernel (or a sandbox's system-call filter) has refused openat2.
std::atomic<bool> g_noOpenat2{false};

// No symbolic link at all: one component at a time.
int OpenWithoutLinks(int root, const std::vector<std::string>& components) {
  // The root is duplicated so the loop can close each step's descriptor without closing the
  // caller's root.
  int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  for (const std::string& component : components) {
    if (current < 0) return -1;
    const int next = ::openat(current, component.c_str(), kFolderFlags | O_NOFOLLOW);
    // close may change errno, and OpenFolderBeneath reads ENOENT from it afterwards.
    const int saved = errno;
    ::close(current);
    errno = saved;
    current = next;
  }
  return current;
}

// The first `count` components opened beneath `root`; -1 with errno set on failure.
int OpenPrefix(int root, const std::vector<std::string>& components, size_t count) {
  const std::vector<std::string> prefix(components.begin(),
                                        components.begin() + static_cast<std::ptrdiff_t>(count));
  if (!g_noOpenat2) {
    std::string joined;
    for (const std::string& component : prefix) joined += (joined.empty() ? "" : "/") + component;
    // Zero components open the root itself.
    if (joined.empty()) joined = ".";
    open_how how{};
    how.flags = kFolderFlags;
    // RESOLVE_NO_MAGICLINKS also refuses the kernel's special links, such as those under /proc.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, joined.c_str(), &how, sizeof how);
    // Errors other than ENOSYS and EPERM are real answers about the path, so they are returned
    // with errno intact.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    // A race between threads only means several of them try openat2 before the flag is set.
    g_noOpenat2 = true;
  }
  return OpenWithoutLinks(root, prefix);
}

// The path's components; false for an absolute path or one with a ".." component.
bool SplitRelative(const fs::path& relative, std::vector<std::string>& components) {
  if (relative.is_absolute() || relative.has_root_path()) return false;
  for (const fs::path& part : relative) {
    const std::string text = part.string();
    // Empty components come from a trailing separator.
    if (text.empty() || text == ".") continue;
    if (text == "..") return false;
    components.push_back(text);
  }
  return true;
}

}  // namespace

FolderFd::~FolderFd() {
  if (fd_ >= 0) ::close(fd_);
}

FolderFd& FolderFd::operator=(FolderFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderFd OpenRootFolder(const fs::path& path) {
  return FolderFd(::open(path.empty() ? "." : path.c_str(), kFolderFlags));
}

FolderFd OpenFolderBeneath(const FolderFd& root, const fs::path& relative, bool create) {
  std::vector<std::string> components;
  if (!root.valid() || !SplitRelative(relative, components)) return {};
  const int whole = OpenPrefix(root.get(), components, components.size());
  // Only a missing folder with create goes on to making folders; other failures return the invalid
  // descriptor as is.
  if (whole >= 0 || errno != ENOENT || !create) return FolderFd(whole);
  // Made one component at a time, each inside a folder already known to lie beneath the root.
  FolderFd parent(OpenPrefix(root.get(), components, 0));
  for (size_t i = 0; i < components.size() && parent.valid(); ++i) {
    FolderFd next(OpenPrefix(root.get(), components, i + 1));
    if (!next.valid() && errno == ENOENT) {
      // EEXIST is tolerated because another process may have made the folder in the meantime. The
      // folder is then reopened through OpenPrefix, so it is again resolved beneath the root. An
      // invalid next ends the loop with an invalid result.
      if (::mkdirat(parent.get(), components[i].c_str(), 0777) != 0 && errno != EEXIST) return {};
      next = FolderFd(OpenPrefix(root.get(), components, i + 1));
    }
    parent = std::move(next);
  }
  return parent;
}

std::vector<std::string> ListFolder(const FolderFd& folder) {
  std::vector<std::string> names;
  // An O_PATH descriptor cannot be read, so a readable one is opened through "." relative to it.
  // fdopendir takes that descriptor over, and closedir closes it.
  const int fd =
      folder.valid() ? ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return names;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool IsFolderEntry(const FolderFd& folder, const std::string& name) {
  struct stat status {};
  return IsSingleComponent(name) &&
         ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

bool RemoveEntry(const FolderFd& folder, const std::string& name) {
  if (!IsSingleComponent(name)) return false;
  // unlinkat needs AT_REMOVEDIR for a folder and fails when the folder is not empty.
  const int flags = IsFolderEntry(folder, name) ? AT_REMOVEDIR : 0;
  return ::unlinkat(folder.get(), name.c_str(), flags) == 0;
}

bool IsSingleComponent(std::string_view name) {
  // The view of length 2 includes the NUL; a plain "/\0" literal would end at the NUL and search
  // for "/" only.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace platform
