#include "app/window/qt_ui_host.h"

#include <QCoreApplication>
#include <QThread>

#include "app/window/skin_message_box.h"
#include "ui/qt/open_link.h"
#include "ui/qt/skin_text.h"

QtUiHost::QtUiHost()
    : boxRunner_([this](const std::wstring& text, const std::wstring& caption, unsigned style,
                        QWidget* owner) {
        return RunSkinMessageBox(text, caption, style, owner, skinFiles_);
      }) {}

bool QtUiHost::OnUiThread() const {
  return QThread::currentThread() == uiContext_.thread();
}

void QtUiHost::RunOnUiThread(const std::function<void()>& work) {
  if (OnUiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(&uiContext_, work, Qt::BlockingQueuedConnection);
}

void QtUiHost::PostToUiThread(std::function<void()> work) {
  QMetaObject::invokeMethod(&uiContext_, std::move(work), Qt::QueuedConnection);
}

int QtUiHost::ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                             bool ownedByMainWindow) {
  if (closing_) return DeclinedAnswer(style);
  int answer = DeclinedAnswer(style);
  RunOnUiThread([&] { answer = ShowOnUiThread(text, caption, style, ownedByMainWindow); });
  return answer;
}

int QtUiHost::ShowOnUiThread(const std::wstring& text, const std::wstring& caption, unsigned style,
                             bool ownedByMainWindow) {
  // The window may have closed while the request travelled.
  if (closing_) return DeclinedAnswer(style);
  return boxRunner_(text, caption, style, ownedByMainWindow ? mainWindow_ : nullptr);
}

void QtUiHost::RequestRecovery() {
  if (closing_) return;
  RunOnUiThread([this] {
    if (!closing_ && recoveryHandler_) recoveryHandler_();
  });
}

void QtUiHost::Invalidate(bool /*relayout*/) {
  // The relayout itself is asked for by the flag the caller set; the window repaints anyway
  // within 33 ms, this only makes it sooner.
  PostToUiThread([this] {
    if (mainWindow_ != nullptr) mainWindow_->update();
  });
}

void QtUiHost::SetLocationButtonText(const std::wstring& text) {
  PostToUiThread([this, text] {
    if (locationTextHandler_) locationTextHandler_(text);
  });
}

void QtUiHost::OpenUrl(const std::string& url) {
  PostToUiThread([url] { OpenInBrowser(QUrl(QString::fromStdString(url))); });
}

void QtUiHost::EndProcess(int exitCode) {
  exitCode_ = exitCode;
  exitRequested_ = true;
  // Before the event loop runs this does nothing; the entry point then asks requestedExit().
  PostToUiThread([exitCode] { QCoreApplication::exit(exitCode); });
}

std::optional<int> QtUiHost::requestedExit() const {
  if (!exitRequested_) return std::nullopt;
  return exitCode_.load();
}
