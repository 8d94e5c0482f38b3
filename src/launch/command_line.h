#pragma once
// The patcher's own switches: the text before the first "@", tokens separated by "=".

#include <optional>
#include <string>
#include <string_view>

struct PatcherSwitches {
  bool exitAfterPatch = false;  // "-at"
  bool skipAssetCheck = false;  // "-fc"
  // "-initmake" with the next token: write the patcher's digest to that file and end. Tokens
  // after it are not read. Without a file name it is ignored.
  std::optional<std::wstring> digestFile;
};

PatcherSwitches ParsePatcherSwitches(std::wstring_view commandLine);
