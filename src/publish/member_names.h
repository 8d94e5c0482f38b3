#pragma once
// Whether a file of a game tree can travel as an archive member and arrive under the same path.
// The patcher reads member names as 8-bit text (UTF-8 when valid, else Windows-1252), takes "\"
// as a separator and matches folders without regard to ASCII case, so a name that would come out
// differently is refused here rather than unpacked somewhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

// Why the tree-relative `name` ("Data/Maps/a.map") cannot be a member; nothing when it can.
std::optional<std::string> UnfitMemberName(std::string_view name);

// Two of `names` that a player's game folder would take for the same file or folder (they differ
// in ASCII letter case alone), as "first" and "second"; nothing when there are none.
std::optional<std::pair<std::string, std::string>> FindCaseClash(
    const std::vector<std::string>& names);

}  // namespace publish
