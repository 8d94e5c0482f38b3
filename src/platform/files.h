#pragma once
// File access for the game folder. The target system treats file names without regard to ASCII
// letter case and the program relies on it ("patch_mn.ID" names "patch_mn.id"), so every file the
// program opens, deletes, renames or creates goes through ResolvePath first.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Resolves `path` component by component against what exists on disk, ignoring ASCII case where
// the exact spelling does not exist. Both "\" and "/" separate components; "." components are
// dropped. A component that matches nothing is kept as written (so the result also names a file
// about to be created), and so is everything after it. Relative paths stay relative to the
// current directory. When several entries match one component, the first in byte order wins.
std::filesystem::path ResolvePath(std::string_view utf8Path);
std::filesystem::path ResolvePath(std::wstring_view path);

// The same for `utf8Relative` below `folder`: the result is relative to `folder` (a leading
// separator is dropped like any empty component).
std::filesystem::path ResolvePathIn(const std::filesystem::path& folder,
                                    std::string_view utf8Relative);

// True when the resolved path exists and is not a directory.
bool FileExists(std::wstring_view path);

// The whole file, or nothing when it cannot be opened or read, or is larger than `maxBytes`.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes);

// A replacement of `target` written beside it but not yet in place, for a caller that makes it
// durable together with other files (SyncFileSystem) before putting it in place with Commit, a
// rename. Dropped uncommitted, the temporary file goes.
class StagedFile {
 public:
  // The bytes in a temporary file in the target's folder, flushed to disk with `flush`.
  static std::optional<StagedFile> Write(const std::filesystem::path& target,
                                         std::string_view bytes, bool flush);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();
  // Renames the temporary file over the target; false when it cannot.
  bool Commit();

 private:
  StagedFile(std::filesystem::path target, std::string temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}
  std::filesystem::path target_;
  std::string temporary_;  // empty once committed
};

// Deletes what a StagedFile of one of `names` (file names, letter case ignored) left in `folder`
// when the process ended before committing it or dropping it: the process was killed, crashed or
// lost its power. Only for a folder no other process stages files in at the time.
void RemoveStagedLeftovers(const std::filesystem::path& folder,
                           std::initializer_list<std::string_view> names);

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the new
// content, never a mix: the bytes go to a temporary file in the same folder, are flushed to disk
// and renamed over the target. Returns false (target untouched, temporary removed) on failure.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Deletes the file; a missing file is no error. Returns false only when it exists and stays.
bool RemoveFile(const std::filesystem::path& path);

// The bytes an unprivileged process may still write on the file system that holds `folder`;
// nothing when it cannot be asked.
std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& folder);

// Flushes everything written to the file system that holds `folder` to the disk. False when the
// folder cannot be opened or the flush fails.
bool SyncFileSystem(const std::filesystem::path& folder);

// The same through a descriptor opened once, before the writes it is to vouch for: the system
// reports a write-back error only to descriptors opened before it happened, so each Sync fails
// for every error since the opening or the previous Sync, of whichever file. errno tells why.
class FileSystemSync {
 public:
  explicit FileSystemSync(const std::filesystem::path& folder);
  ~FileSystemSync();
  FileSystemSync(const FileSystemSync&) = delete;
  FileSystemSync& operator=(const FileSystemSync&) = delete;
  bool Sync();

 private:
  int fd_;
  int openError_;
};

}  // namespace platform
