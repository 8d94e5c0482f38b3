/*
 * Builds the status line from a format and a message number whose text comes from the message
 * table.
 */
#include "common/status_line.h"

#include "common/messages/message_table.h"
#include "platform/format.h"

std::wstring ComposeStatusText(const std::wstring& format, int messageId) {
  if (messageId == kNoStatusMessage) return format;
  const std::wstring message = GetMessageText(messageId);
  return format.empty() ? message : platform::FormatPattern(format, {message});
}
