/*
 * Keeps the process-wide main window pointer and sends browser links and popup pages through
 * replaceable handlers, which fall back to the desktop's URL handler when none is set.
 */
#include "ui/qt/open_link.h"

#include <QDesktopServices>

#include "ui/qt/main_window_pointer.h"

namespace {

// Function-local statics are built on first use, so a setter called during another file's static
// initialisation still finds them ready.
std::function<void(const QUrl&)>& BrowserOpener() {
  static std::function<void(const QUrl&)> opener;
  return opener;
}

QWidget*& MainWindowSlot() {
  static QWidget* window = nullptr;
  return window;
}

}  // namespace

QWidget* MainWindowWidget() {
  return MainWindowSlot();
}

void SetMainWindowWidget(QWidget* window) {
  MainWindowSlot() = window;
}

void OpenInBrowser(const QUrl& url) {
  if (BrowserOpener()) {
    BrowserOpener()(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

void SetBrowserOpener(std::function<void(const QUrl&)> opener) {
  BrowserOpener() = std::move(opener);
}

std::function<bool(const std::string&)>& PopupOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

bool OpenPopupPage(const std::string& url) {
  // The installed opener's answer is returned as it is; only the browser fallback reports true
  // unconditionally.
  if (PopupOpener()) return PopupOpener()(url);
  OpenInBrowser(QUrl(QString::fromStdString(url)));
  return true;
}

void SetPopupOpener(std::function<bool(const std::string&)> opener) {
  PopupOpener() = std::move(opener);
}
