#pragma once
// Folders opened beneath a root folder, for writing and deleting what a server or an archive
// names. Names are judged before they get here; these calls make the last step unable to leave
// the root whatever the name: every later file operation is made relative to a folder descriptor
// that the kernel resolved beneath the root, never through a path that is looked up again.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open folder (an O_PATH descriptor); closed with the object. Invalid when default-built or
// when opening failed.
class FolderFd {
 public:
  FolderFd() = default;
  explicit FolderFd(int fd) : fd_(fd) {}
  ~FolderFd();
  FolderFd(FolderFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderFd& operator=(FolderFd&& other) noexcept;
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens `path` as a root folder; symbolic links on its way are followed (a player may link the
// game folder elsewhere).
FolderFd OpenRootFolder(const std::filesystem::path& path);

// Opens the folder `relative` (components separated by "/"; "." components and an empty path
// mean `root` itself) beneath `root`. A ".." component or an absolute path fails. Symbolic links
// inside `root` are followed only as long as they stay beneath it (the kernel's
// RESOLVE_BENEATH); where the kernel lacks it, no symbolic link is followed at all. With
// `create`, missing folders are made (mode 0777 less the umask). Invalid when a component is
// missing (without `create`), is no folder, or leads out of `root`.
FolderFd OpenFolderBeneath(const FolderFd& root, const std::filesystem::path& relative,
                           bool create);

// The names in `folder` ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> ListFolder(const FolderFd& folder);

// Whether the entry `name` of `folder` is itself a folder (a symbolic link is not followed).
bool IsFolderEntry(const FolderFd& folder, const std::string& name);

// Removes the entry `name` of `folder`: a file or a symbolic link (never what it points to), or
// a folder when it is empty. False when it stays.
bool RemoveEntry(const FolderFd& folder, const std::string& name);

// Whether `name` can name an entry directly inside a folder: not empty, not "." or "..", and
// free of "/" and NUL.
bool IsSingleComponent(std::string_view name);

}  // namespace platform
