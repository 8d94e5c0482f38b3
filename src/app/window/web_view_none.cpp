#include "app/window/web_view.h"

QWidget* CreateWebView(QWidget* /*parent*/,
                       std::function<void(const QString&)> /*onPageComplete*/) {
  return nullptr;
}

void SetWebViewsAvailable(bool /*available*/) {}

void NavigateWebView(QWidget* /*view*/, const QUrl& /*url*/) {}

void PrepareWebEngine() {}
