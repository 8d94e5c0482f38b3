#pragma once
// The message table: every text the program shows on its own account, by number. The active
// table is empty until a message file is loaded; a number it lacks reads "Undef\n<number>".
// Reloaded on the UI thread while the patch thread may read it, so access is locked.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

class MessageTable {
 public:
  // Replaces the active table (a message file is read into one by config/message_file.h).
  void Replace(std::map<int, std::wstring> messages);

  std::wstring Text(int number) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, std::wstring> active_;  // guarded by mutex_
};

// The process-wide table.
MessageTable& ProcessMessages();

// The text of message `number` in the process-wide table.
std::wstring GetMessageText(int number);
