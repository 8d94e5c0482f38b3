#pragma once
// The message file "lang_message.ini": one section of message texts per language.

#include <span>
#include <string_view>

class MessageTable;

// Replaces `table` with messages 0..62 of `section` of a message file image (an unknown section
// reads as "ENG"; an empty or missing value takes the built-in text). Returns false, with the
// table unchanged, when the image does not parse.
bool LoadMessageFile(MessageTable& table, std::span<const char> messageFile,
                     std::wstring_view section);
