#include "app/window/browser_frame.h"

#include "app/window/web_view.h"
#include "common/messages/message_table.h"
#include "common/ui_host.h"

namespace {
constexpr int kBrowserFailureCaption = 0;
}

void PgIESink::DocumentComplete(const std::string& url) {
  const bool blank = url == "about:blank";
  if (onComplete) onComplete(url, blank);
}

PgAXPlay::~PgAXPlay() {
  delete hostHwnd_.data();
}

bool PgAXPlay::Create(QWidget* owner, const std::string& url, int x, int y, int width, int height) {
  parentHwnd = owner;
  QWidget* view = CreateWebView(
      owner, [this](const QString& address) { sink_.DocumentComplete(address.toStdString()); });
  if (view == nullptr) {
    host_.ShowMessageBox(L"Unable to Initialize WB", GetMessageText(kBrowserFailureCaption),
                         mb::kOk, true);
    return false;
  }
  hostHwnd_ = view;
  hwnd = view;
  view->setGeometry(x, y, width, height);
  NavigateWebView(view, QUrl(QString::fromStdString(url)));
  view->show();
  return true;
}

bool OpenBrowserFrame(QWidget* owner, const ResourceFiles& files, UiHost& host,
                      std::vector<std::unique_ptr<PgAXPlay>>& frames, const std::string& url, int x,
                      int y, int width, int height) {
  if (owner == nullptr) return false;
  auto frame = std::make_unique<PgAXPlay>(files, host);
  if (!frame->Create(owner, url, x, y, width, height)) return false;
  frames.push_back(std::move(frame));
  return true;
}
