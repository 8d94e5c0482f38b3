/*
 * Fills the message table from one language section of a message file image and fills the gaps
 * with the built-in texts.
 */
#include "config/message_file.h"

#include <map>
#include <string>

#include "common/messages/builtin_messages.h"
#include "common/messages/languages.h"
#include "common/messages/message_table.h"
#include "config/xini.h"

namespace {

// The message file writes a line break as the two characters "\" and "n".
std::wstring ExpandLineBreaks(std::wstring value) {
  // Each two-character escape becomes one line break; the search resumes one past it, after the
  // inserted character.
  for (size_t at = value.find(L"\\n"); at != std::wstring::npos; at = value.find(L"\\n", at + 1)) {
    value.replace(at, 2, L"\n");
  }
  return value;
}

}  // namespace

bool LoadMessageFile(MessageTable& table, std::span<const char> messageFile,
                     std::wstring_view section) {
  XIni ini;
  if (ini.LoadFromMemory(messageFile) == 0) return false;
  const std::wstring_view known = KnownSectionOrEnglish(section);
  std::map<int, std::wstring> loaded;
  for (int n = 0; n < kMessageCount; ++n) {
    std::wstring text = ExpandLineBreaks(ini.GetString(known, L"MSG" + std::to_wstring(n), L""));
    // Empty and missing values both read as empty here, so both take the built-in text of the same
    // number.
    if (text.empty()) text = BuiltInMessages()[n];
    loaded.emplace(n, std::move(text));
  }
  table.Replace(std::move(loaded));
  return true;
}
