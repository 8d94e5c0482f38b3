// The patcher's own switches: the text before the first "@", tokens separated by "=".

#include "app/patch_process.h"
#include "common/ui_host.h"
#include "patch/patcher_identity.h"

namespace {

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

bool CPatchProcess::ParseCommandLine(const std::wstring& commandLine) {
  const std::vector<std::wstring> pieces = Split(commandLine, L'@');
  if (pieces.empty()) return true;
  const std::vector<std::wstring> tokens = Split(pieces.front(), L'=');
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == L"-initmake") {
      // Without a file name there is nothing to make: start-up goes on.
      if (i + 1 >= tokens.size()) continue;
      MakePatcherIdentity(*this, tokens[i + 1]);
      host().EndProcess(0);
      return false;
    }
    if (tokens[i] == L"-at") exitAfterPatch = true;
    if (tokens[i] == L"-fc") skipAssetCheck = true;
  }
  return true;
}
