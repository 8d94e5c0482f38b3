/*
 * Applies a delete list to the game folder. ApplyDeleteList opens the game folder once as a root
 * handle and hands each line from ForEachDeleteListLine to ApplyLine. A line with "*" or "?"
 * removes the matching files in one folder, using "|"-separated patterns; any other line names one
 * entry to remove. Names that NamesReleaseTrust accepts are not collected by any pattern.
 */
#include "launch/delete_list.h"

#include <string>
#include <vector>

#include "patch/delete_list_lines.h"
#include "patch/member_path.h"
#include "platform/file_pattern.h"
#include "platform/files.h"
#include "platform/folder_beneath.h"

namespace fs = std::filesystem;

namespace {

// Empty patterns are dropped, so "a||b" gives two.
std::vector<std::string> Patterns(std::string_view text) {
  std::vector<std::string> patterns;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) patterns.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return patterns;
}

void DeleteMatching(const platform::FolderFd& folder, std::string_view patterns) {
  const std::vector<std::string> names = platform::ListFolder(folder);
  std::vector<std::string> collected;
  // The folder is listed once, and patterns are tried in order. A pattern that matches nothing
  // stops the rest, but names already collected are still removed: with "*.log|x*|*.tmp" and no
  // names starting with x, only the .log files go.
  for (const std::string& pattern : Patterns(patterns)) {
    const size_t before = collected.size();
    for (const std::string& name : names) {
      if (platform::MatchesFilePattern(name, pattern) && !NamesReleaseTrust(name)) {
        collected.push_back(name);
      }
    }
    if (collected.size() == before) break;
  }
  for (const std::string& name : collected) {
    // Pattern deletion skips folders and removes only other entries.
    if (!platform::IsFolderEntry(folder, name)) platform::RemoveEntry(folder, name);
  }
}

// Every deletion is made inside a folder opened beneath the game folder, so that no name and no
// symbolic link leads out of it.
void ApplyLine(const std::string& line, const fs::path& gameFolder,
               const platform::FolderFd& root) {
  // Wildcards are matched within one folder: the part after the last "/" or "\" holds the
  // patterns, and the part before it names the folder.
  if (line.find_first_of("*?") != std::string::npos) {
    const size_t separator = line.find_last_of("/\\");
    const std::string folderPart = separator == std::string::npos ? "" : line.substr(0, separator);
    const std::string patterns = separator == std::string::npos ? line : line.substr(separator + 1);
    // A line ending in a separator has no pattern and does nothing.
    if (patterns.empty()) return;
    const platform::FolderFd folder =
        platform::OpenFolderBeneath(root, platform::ResolvePathIn(gameFolder, folderPart), false);
    // A folder that cannot be opened beneath the root is skipped.
    if (folder.valid()) DeleteMatching(folder, patterns);
    return;
  }
  const fs::path target = platform::ResolvePathIn(gameFolder, line);
  const platform::FolderFd folder = platform::OpenFolderBeneath(root, target.parent_path(), false);
  // Only an empty folder goes.
  if (folder.valid()) platform::RemoveEntry(folder, target.filename().string());
}

}  // namespace

void ApplyDeleteList(std::string_view listBytes, const fs::path& gameFolder) {
  const platform::FolderFd root = platform::OpenRootFolder(gameFolder);
  // If the game folder cannot be opened, nothing is deleted.
  if (!root.valid()) return;
  ForEachDeleteListLine(listBytes,
                        [&](const std::string& line) { ApplyLine(line, gameFolder, root); });
}
