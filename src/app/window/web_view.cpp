/*
 * Two process-wide settings live in function-local statics, and CreateWebView chooses by them: no
 * view while views are off, else the set factory, else the engine's own view.
 */
#include "app/window/web_view.h"

namespace {

bool& ViewsAvailable() {
  static bool available = true;
  return available;
}

WebViewFactory& Factory() {
  static WebViewFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<WebView> CreateWebView(QWidget* parent, WebViewEvents events) {
  if (!ViewsAvailable()) return nullptr;
  if (Factory()) return Factory()(parent, std::move(events));
  return CreateEngineWebView(parent, std::move(events));
}

void SetWebViewsAvailable(bool available) {
  ViewsAvailable() = available;
}

void SetWebViewFactory(WebViewFactory factory) {
  Factory() = std::move(factory);
}
