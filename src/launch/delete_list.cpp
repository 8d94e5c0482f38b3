#include "launch/delete_list.h"

#include <string>
#include <vector>

#include "patch/member_path.h"
#include "platform/file_pattern.h"
#include "platform/files.h"
#include "platform/folder_beneath.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLineBytes = 511;

// Judged in the converted form, which is the one that becomes a path.
bool IsSkipped(std::string_view line) {
  return line.empty() || line.find("..") != std::string::npos ||
         line.find_first_of(":%") != std::string::npos || line.front() == '/' ||
         line.front() == '\\' || NamesReleaseTrust(line);
}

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
    if (!platform::IsFolderEntry(folder, name)) platform::RemoveEntry(folder, name);
  }
}

// Every deletion is made inside a folder opened beneath the game folder, so that no name and no
// symbolic link leads out of it.
void ApplyLine(const std::string& line, const fs::path& gameFolder,
               const platform::FolderFd& root) {
  if (line.find_first_of("*?") != std::string::npos) {
    const size_t separator = line.find_last_of("/\\");
    const std::string folderPart = separator == std::string::npos ? "" : line.substr(0, separator);
    const std::string patterns = separator == std::string::npos ? line : line.substr(separator + 1);
    if (patterns.empty()) return;
    const platform::FolderFd folder =
        platform::OpenFolderBeneath(root, platform::ResolvePathIn(gameFolder, folderPart), false);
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
  if (!root.valid()) return;
  while (!listBytes.empty()) {
    const size_t end = std::min(listBytes.find('\n'), listBytes.size());
    std::string_view line = listBytes.substr(0, end);
    listBytes.remove_prefix(std::min(end + 1, listBytes.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line is a C string to the system's file calls: nothing after a zero byte counts.
    line = line.substr(0, line.find('\0'));
    // A cut piece of a longer line could name another file.
    if (line.size() > kMaxLineBytes) continue;
    const std::string converted = platform::WideToUtf8(platform::AnsiToWide(line));
    if (!IsSkipped(converted)) ApplyLine(converted, gameFolder, root);
  }
}
