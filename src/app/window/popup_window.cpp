/*
 * Opens pages in grey top-level windows of their own, each holding one browser, and keeps them in
 * PopupPages until the user closes them. A PopupFrame reports its close through a callback.
 * OpenPopupPage turns that callback into a queued OnClosed call on the owner. OnClosed finds the
 * popup by its window and erases it, which destroys the CPopupWindow and its frame.
 */
#include "app/window/popup_window.h"

#include <QCloseEvent>
#include <algorithm>
#include <functional>

#include "app/window/browser_frame.h"

namespace {

// The popup's window tells its list when the user closes it.
class PopupFrame final : public QWidget {
 public:
  PopupFrame(QWidget* owner, std::function<void(QWidget*)> onClose)
      : QWidget(owner, Qt::Window | Qt::Dialog), onClose_(std::move(onClose)) {
    setWindowTitle(QStringLiteral("KORVANTIS WEB PAGE"));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, Qt::gray);
    setPalette(grey);
    setAutoFillBackground(true);
  }
  std::function<void(QWidget*)> onClose_;

 protected:
  // The callback runs inside this handler, so it must not destroy the frame here; it only queues
  // the removal.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (onClose_) onClose_(this);
  }
};

}  // namespace

CPopupWindow::~CPopupWindow() {
  childList.clear();
  // The browsers are cleared before the window that holds them. Since `frame_` is a QPointer,
  // data() is null if Qt already destroyed the window, and deleting null does nothing.
  delete frame_.data();
}

bool CPopupWindow::Open(QWidget* owner, const std::string& url,
                        std::function<void(QWidget*)> onClose) {
  parentHwnd = owner;
  frame_ = new PopupFrame(owner, std::move(onClose));
  hwnd = frame_;
  frame_->setGeometry(0, 0, kWidth, kHeight);
  frame_->show();
  auto browser = std::make_unique<PgAXPlay>(files_, host_);
  if (!browser->Create(frame_, url, 0, 0, kWidth, kHeight)) return false;
  childList.push_back(std::move(browser));
  return true;
}

PopupPages::PopupPages(QWidget& owner, const ResourceFiles& files, UiHost& host)
    : owner_(owner), files_(files), host_(host) {}

PopupPages::~PopupPages() = default;

bool PopupPages::OpenPopupPage(const std::string& url) {
  auto popup = std::make_unique<CPopupWindow>(files_, host_);
  // The close event arrives from inside the window: the popup goes once it has returned.
  const auto onClose = [this](QWidget* window) {
    QMetaObject::invokeMethod(
        &owner_, [this, window] { OnClosed(window); }, Qt::QueuedConnection);
  };
  if (!popup->Open(&owner_, url, onClose)) return false;
  popups_.push_back(std::move(popup));
  return true;
}

void PopupPages::OnClosed(QWidget* window) {
  const auto it = std::find_if(popups_.begin(), popups_.end(),
                               [window](const auto& popup) { return popup->window() == window; });
  // A window not in the list is ignored, and its pointer is only compared, never used.
  if (it == popups_.end()) return;
  owner_.setEnabled(true);
  popups_.erase(it);
}
