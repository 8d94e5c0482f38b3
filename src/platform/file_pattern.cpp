#include "platform/file_pattern.h"

#include "platform/text_codec.h"

namespace platform {
namespace {

bool SameLetter(char a, char b) {
  return AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
}

// Greedy matching that goes back only to the last "*": linear in practice, and never recursive,
// so a server's pattern of many stars cannot make the search explode.
bool Matches(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starAt = std::string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
  if (Matches(name, pattern)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         Matches(name, pattern.substr(0, pattern.size() - 2));
}

}  // namespace platform
