#pragma once
// The UI host of the command-line front end: message boxes become lines on the terminal, and
// questions are answered on the terminal, or by --yes.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "common/ui_host.h"

class ConsoleUiHost final : public UiHost {
 public:
  explicit ConsoleUiHost(bool answerYes) : answerYes_(answerYes) {}

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                     bool ownedByMainWindow) override;
  void RequestRecovery() override;
  void Invalidate(bool relayout) override;
  void SetLocationButtonText(const std::wstring& text) override;
  void OpenUrl(const std::string& url) override;
  void EndProcess(int exitCode) override;

  // Whether the patch thread asked for a recovery run since the last call.
  bool TakeRecoveryRequest() { return recoveryRequested_.exchange(false); }

  // The exit code asked for by EndProcess, if any.
  std::optional<int> requestedExit() const;
  std::wstring locationText() const;

 private:
  const bool answerYes_;
  mutable std::mutex mutex_;   // serialises terminal output and guards the strings
  std::wstring locationText_;  // guarded by mutex_
  std::atomic<int> exitCode_{-1};
  std::atomic<bool> exitRequested_{false};
  std::atomic<bool> recoveryRequested_{false};
};
