#include "common/messages/message_table.h"

#include "common/messages/builtin_messages.h"
#include "common/messages/languages.h"
#include "config/settings_catalogue.h"
#include "config/xini.h"
#include "ui/resource_files.h"

namespace {

// The message file writes a line break as the two characters "\" and "n".
std::wstring ExpandLineBreaks(std::wstring value) {
  for (size_t at = value.find(L"\\n"); at != std::wstring::npos; at = value.find(L"\\n", at + 1)) {
    value.replace(at, 2, L"\n");
  }
  return value;
}

}  // namespace

bool MessageTable::Load(std::span<const char> messageFile, std::wstring_view section) {
  XIni ini;
  if (ini.LoadFromMemory(messageFile) == 0) return false;
  const std::wstring_view known = KnownSectionOrEnglish(section);
  std::map<int, std::wstring> loaded;
  for (int n = 0; n < kMessageCount; ++n) {
    std::wstring text = ExpandLineBreaks(ini.GetString(known, L"MSG" + std::to_wstring(n), L""));
    if (text.empty()) text = BuiltInMessages()[n];
    loaded.emplace(n, std::move(text));
  }
  std::lock_guard lock(mutex_);
  active_ = std::move(loaded);
  return true;
}

std::wstring MessageTable::Text(int number) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = active_.find(number); it != active_.end()) return it->second;
  }
  return L"Undef\n" + std::to_wstring(number);
}

MessageTable& ProcessMessages() {
  static auto* const table = new MessageTable();
  return *table;
}

std::wstring GetMessageText(int number) {
  return ProcessMessages().Text(number);
}

bool LoadMsgFromINI(std::wstring_view section, const ResourceFiles& resources) {
  const auto file = resources.LoadFile(settings::kMessageFile);
  return file && ProcessMessages().Load(*file, section);
}
