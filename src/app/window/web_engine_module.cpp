// The module "korvantis-web-engine.so": the web views of Qt WebEngine, loaded by the window only
// when its first news frame opens (web_view_webengine.cpp), so that the engine's libraries are
// not linked, relocated and initialised before the window is on the screen.

#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/window/web_view.h"

namespace {

// Starts the engine once, before its first view, set up for what the frames show: a few small
// static pages. Each setting is there for the memory it saves, measured with
// bench/window_bench.sh (the proportional set size of the window and its page processes); the
// settings that must be in place before the engine is loaded are in PrepareWebEngine.
void StartEngine() {
  static const bool started = [] {
    // The pages are drawn in software. Drawn through OpenGL, the window's process loads the
    // system's graphics driver for the engine's compositor (on a machine without a graphics
    // card Mesa's llvmpipe, some 40 MB); static pages gain nothing from it. The engine sees the
    // software scene graph and draws its pages without the graphics card as well.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Without any graphics context, the engine's report of its context at start (the messages
    // of "qt.webenginecontext", shown unless a rule hides them) reads the shared context that
    // does not exist and crashes (Qt 6.4); they stay hidden. A rule the player sets in
    // QT_LOGGING_RULES still wins over this one.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // The engine starts with the default profile and reads its Chromium switches then, from
    // the variable that PrepareWebEngine set (web_view_webengine.cpp).
    QWebEngineProfile::defaultProfile();
    return true;
  }();
  (void)started;
}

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
  StartEngine();
  return new EngineWebView(parent, std::move(*events));
}
