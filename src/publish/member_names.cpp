/*
 * Checks a tree-relative name against the way the patcher reads member names, and finds names that
 * differ only in ASCII case. UnfitMemberName runs its checks in order and returns the first reason
 * found. FindCaseClash keys every path prefix by its lower-cased spelling.
 */
#include "publish/member_names.h"

#include <map>

#include "patch/member_path.h"
#include "platform/text_codec.h"

namespace publish {
namespace {

// Only A to Z are lowered; every other byte, including those of multi-byte UTF-8 sequences, is
// kept as it is.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<std::string> UnfitMemberName(std::string_view name) {
  const MemberNameProblem problem = CheckMemberName(name, 0);
  if (problem != MemberNameProblem::kNone) return DescribeMemberNameProblem(problem);
  if (name.find('\\') != std::string_view::npos)
    return "a \"\\\" in the name, which the patcher takes for a folder separator";
  if (!platform::IsValidUtf8(name)) return "the name is not UTF-8";
  // The name must survive a round trip through AnsiToWide and WideToUtf8 byte for byte.
  if (platform::WideToUtf8(platform::AnsiToWide(name)) != name)
    return "the name would not read back the same (a leading byte-order mark)";
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> FindCaseClash(
    const std::vector<std::string>& names) {
  // Every folder on the way is a path of its own that must not clash either.
  std::map<std::string, std::string> spellings;
  for (const std::string& name : names) {
    // Each prefix up to a "/" and finally the whole name is checked: "Data/Maps/a.map" gives
    // "Data", "Data/Maps", then the full name, since substr(0, npos) is the whole string. "data"
    // arriving after "Data" under the same lower-cased key is a clash; the same spelling twice is
    // not.
    for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
      const std::string path = name.substr(0, end);
      const auto [at, fresh] = spellings.emplace(AsciiLower(path), path);
      if (!fresh && at->second != path) return std::pair(at->second, path);
      if (end == std::string::npos) break;
    }
  }
  return std::nullopt;
}

}  // namespace publish
