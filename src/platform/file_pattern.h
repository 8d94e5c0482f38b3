#pragma once
// File-name patterns as the target platform's directory search reads them: "*" stands for any
// run of characters, "?" for exactly one, and letters match without regard to ASCII case. As
// there, a pattern ending in ".*" also takes names without that extension, so "*.*" matches
// every name and "old.*" matches "old".

#include <string_view>

namespace platform {

bool MatchesFilePattern(std::string_view name, std::string_view pattern);

}  // namespace platform
