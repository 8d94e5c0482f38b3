#pragma once
// A file of the game folder written anew. The old file is unlinked rather than truncated: that
// needs no write permission on the file, leaves a running program's image intact (its open
// handles keep the old content), never writes through a symbolic link, and was measured about
// 1.7 times faster than truncating a large file in place.

#include <span>
#include <string>

class BackgroundCloser;

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Removes whatever non-folder entry `name` names in the open folder `folder` (a descriptor, so
  // that nothing is looked up by path again) and creates an empty file there, executable
  // when the removed file was or when `executeBits` asks for it (the process's umask applies).
  // The old file's storage is released through `oldFiles`. False when the entry cannot be
  // removed, is a folder, or the file cannot be created, and when `name` is more than one
  // path component; the object then holds no file. `listed` false says the folder had no entry
  // of that name when it was read, which saves looking for an old file (one still found in the
  // way is removed as above).
  [[nodiscard]] bool Create(int folder, const std::string& name, unsigned executeBits,
                            BackgroundCloser& oldFiles, bool listed = true);

  // Appends all of `bytes`; false on any failure (a full disk, a quota).
  [[nodiscard]] bool Write(std::span<const char> bytes);

  // Closes the file; false when the system reports a failed write at close.
  [[nodiscard]] bool Close();

 private:
  int fd_ = -1;
};
