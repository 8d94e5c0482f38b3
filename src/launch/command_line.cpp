/*
 * Reads the patcher's switches from the command line: Split cuts the text at "@", then cuts the
 * first piece at "=", and the tokens are matched exactly and in order.
 */
#include "launch/command_line.h"

#include <vector>

namespace {

// Empty pieces are dropped, so "a==b" gives "a" and "b", and an empty text gives none.
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

PatcherSwitches ParsePatcherSwitches(std::wstring_view commandLine) {
  PatcherSwitches switches;
  const std::vector<std::wstring> pieces = Split(commandLine, L'@');
  if (pieces.empty()) return switches;
  const std::vector<std::wstring> tokens = Split(pieces.front(), L'=');
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Switches before "-initmake" count and later ones are not read: "-at=-initmake=out.txt" sets
    // exitAfterPatch and gives digestFile "out.txt".
    if (tokens[i] == L"-initmake") {
      // Without a file name there is nothing to make: start-up goes on.
      if (i + 1 >= tokens.size()) continue;
      switches.digestFile = tokens[i + 1];
      return switches;
    }
    if (tokens[i] == L"-at") switches.exitAfterPatch = true;
    if (tokens[i] == L"-fc") switches.skipAssetCheck = true;
  }
  return switches;
}
