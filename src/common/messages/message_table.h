#pragma once
// The message table: every text the program shows on its own account, by number. The active
// table is empty until a message file is loaded; a number it lacks reads "Undef\n<number>".
// Reloaded on the UI thread while the patch thread may read it, so access is locked.

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class ResourceFiles;

class MessageTable {
 public:
  // Replaces the active table with messages 0..62 of `section` of a message file image (an
  // unknown section reads as "ENG"; an empty or missing value takes the built-in text).
  // Returns false, with the table unchanged, when the image does not parse.
  bool Load(std::span<const char> messageFile, std::wstring_view section);

  std::wstring Text(int number) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, std::wstring> active_;  // guarded by mutex_
};

// The process-wide table.
MessageTable& ProcessMessages();

// The text of message `number` in the process-wide table.
std::wstring GetMessageText(int number);

// Loads the process-wide table from "lang_message.ini" of the resource archive. False when the
// member is missing or does not parse; the table is then unchanged.
bool LoadMsgFromINI(std::wstring_view section, const ResourceFiles& resources);
