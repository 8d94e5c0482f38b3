#include "cli/console_ui_host.h"

#include <unistd.h>

#include <iostream>

#include "platform/spawn.h"
#include "platform/text_codec.h"

namespace {

bool AsksYesNo(unsigned style) {
  return (style & 0x0F) == mb::kYesNo;
}

bool ReadYesFromTerminal() {
  if (::isatty(STDIN_FILENO) == 0) return false;
  std::cout << " [y/N] " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace

int ConsoleUiHost::ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                                  unsigned style, bool /*ownedByMainWindow*/) {
  std::lock_guard lock(mutex_);
  // On a terminal the box replaces the live progress line.
  if (::isatty(STDOUT_FILENO) != 0) std::cout << "\r\033[K";
  std::cout << "[" << platform::WideToUtf8(caption) << "] " << platform::WideToUtf8(text);
  if (!AsksYesNo(style)) {
    std::cout << std::endl;
    return mb::kAnswerOk;
  }
  const bool yes = answerYes_ || ReadYesFromTerminal();
  std::cout << (answerYes_ ? " [y/N] y" : "") << std::endl;
  return yes ? mb::kAnswerYes : mb::kAnswerNo;
}

// The patch thread has ended by the time the front end looks at the request, so the recovery run
// starts after it, as it would from the window's message.
void ConsoleUiHost::RequestRecovery() {
  recoveryRequested_ = true;
}

void ConsoleUiHost::Invalidate(bool /*relayout*/) {}

void ConsoleUiHost::SetLocationButtonText(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  locationText_ = text;
}

void ConsoleUiHost::OpenUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  std::cout << "Web page: " << url << std::endl;
  platform::OpenUrlInBrowser(url);
}

void ConsoleUiHost::EndProcess(int exitCode) {
  exitCode_ = exitCode;
  exitRequested_ = true;
}

std::optional<int> ConsoleUiHost::requestedExit() const {
  if (!exitRequested_) return std::nullopt;
  return exitCode_.load();
}

std::wstring ConsoleUiHost::locationText() const {
  std::lock_guard lock(mutex_);
  return locationText_;
}
