/*
 * Splits a delete list into converted path lines and decides whether a path is removed, either by
 * an exact line or by wildcard patterns for its folder, comparing both sides through NameKey.
 */
#include "patch/delete_list_lines.h"

#include <algorithm>

#include "patch/member_path.h"
#include "platform/file_pattern.h"
#include "platform/text_codec.h"

namespace {

// A longer line is dropped whole, not cut short.
constexpr std::size_t kMaxLineBytes = 511;

// Judged in the converted form, which is the one that becomes a path.
bool IsSkipped(std::string_view line) {
  return line.empty() || line.find("..") != std::string::npos ||
         line.find_first_of(":%") != std::string::npos || line.front() == '/' ||
         line.front() == '\\' || NamesReleaseTrust(line);
}

}  // namespace

void ForEachDeleteListLine(std::string_view listBytes,
                           const std::function<void(const std::string&)>& line) {
  while (!listBytes.empty()) {
    const std::size_t end = std::min(listBytes.find('\n'), listBytes.size());
    std::string_view raw = listBytes.substr(0, end);
    // On a last line without a newline, end is the remaining size, and the min keeps remove_prefix
    // within bounds.
    listBytes.remove_prefix(std::min(end + 1, listBytes.size()));
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // A line is a C string to the system's file calls: nothing after a zero byte counts.
    raw = raw.substr(0, raw.find('\0'));
    if (raw.size() > kMaxLineBytes) continue;
    const std::string converted = platform::WideToUtf8(platform::AnsiToWide(raw));
    if (!IsSkipped(converted)) line(converted);
  }
}

bool DeleteListRemoves(std::string_view listBytes, std::string_view path) {
  const std::string file = NameKey(path);
  const std::size_t separator = file.find_last_of('/');
  const std::string folder = separator == std::string::npos ? "" : file.substr(0, separator);
  const std::string leaf = file.substr(separator == std::string::npos ? 0 : separator + 1);
  bool removes = false;
  ForEachDeleteListLine(listBytes, [&](const std::string& line) {
    const std::string key = NameKey(line);
    // A line without * or ? must equal the whole key, and a match from an earlier line stays true.
    if (key.find_first_of("*?") == std::string::npos) {
      removes |= key == file;
      return;
    }
    const std::size_t at = key.find_last_of('/');
    if ((at == std::string::npos ? "" : key.substr(0, at)) != folder) return;
    std::string_view patterns = std::string_view(key).substr(at == std::string::npos ? 0 : at + 1);
    while (!patterns.empty() && !removes) {
      const std::size_t bar = std::min(patterns.find('|'), patterns.size());
      // Alternatives split on '|' are tried until one matches; an empty one, as between "||", is
      // skipped.
      removes = bar > 0 && platform::MatchesFilePattern(leaf, patterns.substr(0, bar));
      patterns.remove_prefix(std::min(bar + 1, patterns.size()));
    }
  });
  return removes;
}
