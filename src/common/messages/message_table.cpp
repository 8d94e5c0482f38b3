/*
 * Keeps the active message map under a mutex. Replace swaps in a whole new map, and Text copies
 * one entry out, so a reader never sees a half-replaced table.
 */
#include "common/messages/message_table.h"

#include <utility>

void MessageTable::Replace(std::map<int, std::wstring> messages) {
  std::lock_guard lock(mutex_);
  active_ = std::move(messages);
}

std::wstring MessageTable::Text(int number) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = active_.find(number); it != active_.end()) return it->second;
  }
  // The fallback is built outside the lock; a missing number 5 reads "Undef\n5".
  return L"Undef\n" + std::to_wstring(number);
}

MessageTable& ProcessMessages() {
  // Never deleted, so the texts stay readable during static destruction.
  static auto* const table = new MessageTable();
  return *table;
}

std::wstring GetMessageText(int number) {
  return ProcessMessages().Text(number);
}
