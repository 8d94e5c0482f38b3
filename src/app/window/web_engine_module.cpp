// The module "korvantis-web-engine.so": the web views of Qt WebEngine, loaded by the window only
// when its first news frame opens (web_view_webengine.cpp), so that the engine's libraries are
// not linked, relocated and initialised before the window is on the screen.

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include "app/window/web_view.h"

namespace {

enum class LoadEnd { kLoaded, kFailed, kNoVerdict };

// How a load that is over ended, as the frame counts it.
LoadEnd EndOf(const QWebEngineLoadingInfo& info) {
  constexpr int kAborted = -3;  // Chromium's ERR_ABORTED: stopped, or replaced by another load
  // The engine's own error page stands for the failed load it replaces.
  if (info.isErrorPage()) return LoadEnd::kFailed;
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      // A server's error page arrives as a page; its status says what it is.
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
          info.errorCode() >= 400) {
        return LoadEnd::kFailed;
      }
      return LoadEnd::kLoaded;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      return info.errorCode() == kAborted ? LoadEnd::kNoVerdict : LoadEnd::kFailed;
    default:
      return LoadEnd::kNoVerdict;
  }
}

void OnLoadingChanged(const QWebEngineView& view, const WebViewEvents& events,
                      const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    if (!info.isErrorPage() && events.loadStarted) events.loadStarted();
    return;
  }
  const LoadEnd end = EndOf(info);
  if (end != LoadEnd::kNoVerdict && events.loadEnded) events.loadEnded(end == LoadEnd::kLoaded);
  if (events.pageComplete) events.pageComplete(view.url().toString());
}

// QWebEngineView makes no new window by itself (its createWindow gives none), so a link meant
// for one reaches newWindowRequested, where it is handed on and not opened here. Only a user's
// click counts: a page's script cannot send the desktop's browser anywhere on its own.
class EngineWebView final : public WebView {
 public:
  EngineWebView(QWidget* parent, WebViewEvents events) : view_(new QWebEngineView(parent)) {
    view_->hide();
    QWebEnginePage* page = view_->page();
    QWebEngineView* view = view_;
    QObject::connect(page, &QWebEnginePage::loadingChanged, view,
                     [view, events](const QWebEngineLoadingInfo& info) {
                       OnLoadingChanged(*view, events, info);
                     });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view,
                     [events](QWebEngineNewWindowRequest& request) {
                       if (request.isUserInitiated() && events.newWindowRequested) {
                         events.newWindowRequested(request.requestedUrl());
                       }
                     });
  }
  ~EngineWebView() override { delete view_.data(); }

  QWidget* widget() const override { return view_; }
  void Navigate(const QUrl& url) override {
    if (view_) view_->load(url);
  }
  void Stop() override {
    if (view_) view_->stop();
  }

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace

// Named as kWebViewFactorySymbol says.
extern "C" __attribute__((visibility("default"))) WebView* KorvantisCreateWebView1(
    QWidget* parent, WebViewEvents* events) {
  return new EngineWebView(parent, std::move(*events));
}
