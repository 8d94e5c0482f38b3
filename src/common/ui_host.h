#pragma once
// The seam between the core and a front end (the window, the command-line runner, test doubles).
// Core code asks the front end through it for everything that needs a user interface. Calls may
// come from the UI thread or the patch thread; each implementation says how it hands them over.

#include <string>

// Message box styles and answers, with the target platform's values so that the styles the
// program passes around keep their meaning.
namespace mb {
inline constexpr unsigned kOk = 0x00;
inline constexpr unsigned kOkCancel = 0x01;
inline constexpr unsigned kYesNo = 0x04;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconWarning = 0x30;
inline constexpr unsigned kIconInformation = 0x40;

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
}  // namespace mb

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Shows a modal message box and returns the answer (mb::kAnswer*). `ownedByMainWindow` false
  // for the start-up errors that appear before or without the main window.
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                             bool ownedByMainWindow) = 0;

  // The patch thread's synchronous request for a recovery run: returns once the front end has
  // handled it on its UI thread.
  virtual void RequestRecovery() = 0;

  // The skin must be repainted; with `relayout`, rebuilt from the layout first.
  virtual void Invalidate(bool relayout) = 0;

  // The caption of the location button.
  virtual void SetLocationButtonText(const std::wstring& text) = 0;

  // Opens a web address in the system's browser.
  virtual void OpenUrl(const std::string& url) = 0;

  // Asks for an orderly end of the process with `exitCode`: the front end ends its loop, so that
  // destructors run and the log file is written. The caller returns and does nothing further.
  virtual void EndProcess(int exitCode) = 0;
};
