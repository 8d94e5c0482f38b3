/*
 * Keeps a status line's format and message id together under one mutex. Text copies both under the
 * lock and formats outside it.
 */
#include "app/status_line.h"

#include "app/messages/message_table.h"
#include "platform/format.h"

void StatusLine::Set(std::wstring format, int messageId) {
  std::lock_guard lock(mutex_);
  format_ = std::move(format);
  messageId_ = messageId;
}

void StatusLine::SetId(int messageId) { Set(L"", messageId); }

std::wstring StatusLine::format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

int StatusLine::messageId() const {
  std::lock_guard lock(mutex_);
  return messageId_;
}

std::wstring StatusLine::Text() const {
  std::wstring format;
  int id = 0;
  {
    std::lock_guard lock(mutex_);
    format = format_;
    id = messageId_;
  }
  // With kNoMessage the format is shown as it is. An empty format shows the message alone;
  // otherwise the message fills the format's placeholder.
  if (id == kNoMessage) return format;
  const std::wstring message = GetMessageText(id);
  return format.empty() ? message : platform::FormatPattern(format, {message});
}
