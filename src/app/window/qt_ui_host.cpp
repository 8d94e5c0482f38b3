#include "app/window/qt_ui_host.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "ui/qt/open_link.h"
#include "ui/qt/skin_text.h"

namespace {

constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & kIconMask) {
    case mb::kIconError:
      return QMessageBox::Critical;
    case mb::kIconQuestion:
      return QMessageBox::Question;
    case mb::kIconWarning:
      return QMessageBox::Warning;
    case mb::kIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int DeclinedAnswer(unsigned style) {
  switch (style & kButtonMask) {
    case mb::kOkCancel:
      return mb::kAnswerCancel;
    case mb::kYesNo:
      return mb::kAnswerNo;
    default:
      return mb::kAnswerOk;
  }
}

int RunMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                  QWidget* owner) {
  QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::NoButton, owner);
  switch (style & kButtonMask) {
    case mb::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case mb::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return mb::kAnswerCancel;
    case QMessageBox::Yes:
      return mb::kAnswerYes;
    case QMessageBox::No:
      return mb::kAnswerNo;
    default:
      // Closing the box with its window button: the platform answers Cancel when there is one.
      return (style & kButtonMask) == mb::kOkCancel ? mb::kAnswerCancel : mb::kAnswerOk;
  }
}

QtUiHost::QtUiHost() : boxRunner_(RunMessageBox) {}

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
