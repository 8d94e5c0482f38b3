#pragma once

#include <string>

// The status line's format and message number, as the window shows them: the format alone when
// the number is kNoStatusMessage; the message text when the format is empty; otherwise the format
// expanded with the message text as its one argument.
inline constexpr int kNoStatusMessage = 0xFFFF;

std::wstring ComposeStatusText(const std::wstring& format, int messageId);
