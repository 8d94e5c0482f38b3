#pragma once
// What a program says about its build: the patcher's version and the commit it was built from.

#include <string>
#include <string_view>

// The git commit of the sources, abbreviated, as it was when the build was configured;
// "unknown" for sources outside a git checkout.
std::string_view BuildCommit();

// The first line of `--version`: "<program> 1.2.3.50b (commit 0123456789ab)".
std::string VersionLine(std::string_view program);
