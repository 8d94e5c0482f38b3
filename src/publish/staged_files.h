#pragma once
// New files of a publication, written under temporary names beside their final ones and renamed
// into place together at the end, in the order they were staged: a web client never reads a
// half-written file, and nothing is renamed when anything failed before. Temporary files that
// were not committed are removed when the object goes.

#include <filesystem>
#include <string_view>
#include <vector>

namespace publish {

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // A fresh, empty temporary file beside `target` (readable by all, as served files must be),
  // for the caller to fill; Commit renames it over `target`.
  std::filesystem::path Stage(const std::filesystem::path& target);
  // Stages `bytes` (flushed to the disk) as the new content of `target`.
  std::filesystem::path StageBytes(const std::filesystem::path& target, std::string_view bytes);
  // Stages a copy of `source` (flushed to the disk) as the new content of `target`.
  std::filesystem::path StageCopy(const std::filesystem::path& target,
                                  const std::filesystem::path& source);

  // Removes the temporary file `temporary` (as Stage returned it) and forgets it.
  void Unstage(const std::filesystem::path& temporary);

  // Renames every staged file over its target in the order staged, then flushes the folders.
  // Throws PublishError when a rename fails; the files renamed before it stay.
  void Commit();

 private:
  struct Entry {
    std::filesystem::path temporary;
    std::filesystem::path target;
  };
  std::vector<Entry> entries_;
  bool committed_ = false;
};

}  // namespace publish
