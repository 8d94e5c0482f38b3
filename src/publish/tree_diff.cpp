/*
 * Compares an old and a new game tree to find the files a version archive must carry and the names
 * that vanished. ListTree walks each tree without following symbolic links, building a name-sorted
 * map of regular files with their execute bits. DiffTrees walks the new map and keeps a file when
 * it is new, when its execute bits differ, or when SameContent finds different bytes, vetting
 * names on the way. Names found only in the old map become deletions, in the same sorted order.
 */
#include "publish/tree_diff.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "publish/member_names.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

using Files = std::map<std::string, TreeFile>;

Files ListTree(const fs::path& tree) {
  std::error_code error;
  if (!fs::is_directory(tree, error))
    throw PublishError(kExitNoInput, "the tree " + tree.string() + " is not a folder");
  Files files;
  fs::recursive_directory_iterator it(tree, error);
  // increment(error) stops the walk on a read error instead of throwing; the error is reported
  // after the loop.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // symlink_status rather than status, so a link is seen as a link and refused below instead of
    // being followed.
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) continue;
    const std::string name = it->path().lexically_relative(tree).generic_string();
    if (!fs::is_regular_file(status)) {
      throw PublishError(kExitDataError, it->path().string() +
                                             " is not a regular file: an archive carries files "
                                             "and folders only");
    }
    const auto permissions = static_cast<unsigned>(status.permissions());
    // Only the execute bits are kept, so a file whose read or write permissions alone changed
    // counts as unchanged.
    files[name] = TreeFile{name, it->path(), permissions & (S_IXUSR | S_IXGRP | S_IXOTH)};
  }
  if (error) throw PublishError(kExitNoInput, "cannot read the tree " + tree.string());
  return files;
}

bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // Different sizes, or a size that cannot be read, end the comparison without opening either
  // file.
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) throw PublishError(kExitNoInput, "cannot read " + a.string());
  std::string left(1 << 16, '\0');
  std::string right(1 << 16, '\0');
  while (first && second) {
    first.read(left.data(), static_cast<std::streamsize>(left.size()));
    second.read(right.data(), static_cast<std::streamsize>(right.size()));
    // Both streams read 64 KiB blocks; the last, shorter block sets eof and ends the loop, and a
    // difference in bytes or in count read returns false at once.
    if (first.gcount() != second.gcount() ||
        !std::equal(left.begin(), left.begin() + first.gcount(), right.begin()))
      return false;
  }
  if (first.bad() || second.bad()) throw PublishError(kExitNoInput, "cannot read " + a.string());
  return true;
}

}  // namespace

TreeDiff DiffTrees(const fs::path& oldTree, const fs::path& newTree) {
  const Files before = ListTree(oldTree);
  const Files after = ListTree(newTree);
  TreeDiff diff;
  std::vector<std::string> newNames;
  for (const auto& [name, file] : after) {
    newNames.push_back(name);
    const auto old = before.find(name);
    if (old != before.end() && old->second.executeBits == file.executeBits &&
        SameContent(old->second.path, file.path))
      continue;
    // Only changed names are vetted here, while the case clash check below takes every new name,
    // unchanged ones included.
    if (const auto reason = UnfitMemberName(name))
      throw PublishError(kExitDataError,
                         "\"" + name + "\" cannot be an archive member: " + *reason);
    diff.changed.push_back(file);
  }
  if (const auto clash = FindCaseClash(newNames)) {
    throw PublishError(kExitDataError, "\"" + clash->first + "\" and \"" + clash->second +
                                           "\" differ in letter case alone: a player's game "
                                           "folder would hold them as one");
  }
  for (const auto& [name, file] : before) {
    if (!after.contains(name)) diff.deleted.push_back(name);
  }
  return diff;
}

}  // namespace publish
