#include "launch/delete_list.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_pattern.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLineBytes = 511;

bool IsSkipped(std::string_view line) {
  return line.empty() || line.size() > kMaxLineBytes || line.find("..") != std::string::npos ||
         line.find_first_of(":%") != std::string::npos || line.front() == '/' ||
         line.front() == '\\';
}

// Whether `folder`, once every symbolic link on the way is followed, is the game folder or lies
// below it.
bool WithinGameFolder(const fs::path& folder, const fs::path& realGameFolder) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path relative = real.lexically_relative(realGameFolder);
  return !relative.empty() && *relative.begin() != "..";
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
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

std::vector<fs::path> EntriesMatching(const fs::path& folder, const std::string& pattern) {
  std::vector<fs::path> matches;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (platform::MatchesFilePattern(it->path().filename().string(), pattern)) {
      matches.push_back(it->path());
    }
  }
  return matches;
}

void DeleteMatching(const fs::path& folder, std::string_view patterns) {
  std::vector<fs::path> collected;
  for (const std::string& pattern : Patterns(patterns)) {
    const std::vector<fs::path> matches = EntriesMatching(folder, pattern);
    if (matches.empty()) break;
    collected.insert(collected.end(), matches.begin(), matches.end());
  }
  for (const fs::path& path : collected) {
    if (!IsFolder(path)) ::unlink(path.c_str());
  }
}

void ApplyLine(const std::string& line, const fs::path& gameFolder,
               const fs::path& realGameFolder) {
  const std::string base = gameFolder.string() + "/";
  if (line.find_first_of("*?") != std::string::npos) {
    const size_t separator = line.find_last_of("/\\");
    const std::string folderPart = separator == std::string::npos ? "" : line.substr(0, separator);
    const std::string patterns = separator == std::string::npos ? line : line.substr(separator + 1);
    const fs::path folder = platform::ResolvePath(base + folderPart);
    if (!patterns.empty() && WithinGameFolder(folder, realGameFolder)) {
      DeleteMatching(folder, patterns);
    }
    return;
  }
  const fs::path target = platform::ResolvePath(base + line);
  if (!WithinGameFolder(target.parent_path(), realGameFolder)) return;
  if (IsFolder(target)) {
    ::rmdir(target.c_str());  // only an empty folder goes
  } else {
    ::unlink(target.c_str());
  }
}

}  // namespace

void ApplyDeleteList(std::string_view listBytes, const fs::path& gameFolder) {
  std::error_code ec;
  const fs::path realGameFolder = fs::weakly_canonical(gameFolder, ec);
  if (ec) return;
  while (!listBytes.empty()) {
    const size_t end = std::min(listBytes.find('\n'), listBytes.size());
    std::string_view line = listBytes.substr(0, end);
    listBytes.remove_prefix(std::min(end + 1, listBytes.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line is a C string to the system's file calls: nothing after a zero byte counts.
    line = line.substr(0, line.find('\0'));
    if (IsSkipped(line)) continue;
    ApplyLine(platform::WideToUtf8(platform::AnsiToWide(line)), gameFolder, realGameFolder);
  }
}
