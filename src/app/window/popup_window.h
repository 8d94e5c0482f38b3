#pragma once
// CPopupWindow: a page opened by a button's popup link, in a window of its own titled
// "KORVANTIS WEB PAGE" (536 x 638) that holds one browser. PopupPages keeps the open popups; a
// popup lives until the user closes it.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/base_window.h"

class CPopupWindow final : public CBaseWindow {
 public:
  static constexpr int kWidth = 536;
  static constexpr int kHeight = 638;

  using CBaseWindow::CBaseWindow;
  ~CPopupWindow() override;

  // Shows the window owned by `owner` with its browser on `url`; `onClose` is called with the
  // window when the user closes it. False when the browser cannot be made (the caller then
  // deletes the popup, and its window with it).
  bool Open(QWidget* owner, const std::string& url, std::function<void(QWidget*)> onClose);

 private:
  QPointer<QWidget> frame_;  // the top-level window
};

class PopupPages {
 public:
  PopupPages(QWidget& owner, const ResourceFiles& files, UiHost& host);
  ~PopupPages();

  // OpenPopupPage: a new popup on `url`. False when it could not be made.
  bool OpenPopupPage(const std::string& url);
  // The popup's window was closed: the owner is enabled again and the popup forgotten.
  void OnClosed(QWidget* window);

  const std::vector<std::unique_ptr<CPopupWindow>>& popups() const { return popups_; }

 private:
  QWidget& owner_;
  const ResourceFiles& files_;
  UiHost& host_;
  std::vector<std::unique_ptr<CPopupWindow>> popups_;
};
