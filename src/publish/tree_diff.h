#pragma once
// What changed between two game trees: the files a version archive must carry, and the files
// that went away (an archive cannot express a deletion; the operator's deletion list can).

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct TreeFile {
  std::string name;  // relative to the tree, "/" between folders
  std::filesystem::path path;
  unsigned executeBits = 0;  // the file's execute permissions, carried into the archive
};

struct TreeDiff {
  std::vector<TreeFile> changed;     // added or changed, sorted by name (byte order)
  std::vector<std::string> deleted;  // in the old tree only, sorted by name
};

// Compares every regular file of the two trees by content and execute permissions. Throws
// PublishError when a tree is missing or holds something other than folders and regular files
// (a symbolic link, a device), or when a changed file's name cannot travel in an archive.
TreeDiff DiffTrees(const std::filesystem::path& oldTree, const std::filesystem::path& newTree);

}  // namespace publish
