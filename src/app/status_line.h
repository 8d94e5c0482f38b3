#pragma once
// The status line: a format and a message number, written by the patch thread and read by the
// window at every paint.
//
// Shown as: the format alone when the number is kNoMessage; the message text when the format is
// empty; otherwise the format expanded with the message text as its one argument.

#include <mutex>
#include <string>

class StatusLine {
 public:
  static constexpr int kNoMessage = 0xFFFF;

  void Set(std::wstring format, int messageId);
  void SetId(int messageId);  // empties the format
  std::wstring format() const;
  int messageId() const;
  std::wstring Text() const;

 private:
  mutable std::mutex mutex_;
  std::wstring format_;         // guarded by mutex_
  int messageId_ = kNoMessage;  // guarded by mutex_
};
