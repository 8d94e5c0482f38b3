/*
 * Without the web engine, every view is null and preparation does nothing.
 */
#include "app/window/web_view.h"

std::unique_ptr<WebView> CreateEngineWebView(QWidget* /*parent*/, WebViewEvents /*events*/) {
  return nullptr;
}

void PrepareWebEngine() {}
void RestoreAfterEngineStart() {}
