#pragma once
// The web view behind a browser frame. Built on Qt WebEngine when the build has it
// (KORVANTIS_WEBENGINE), in the module "korvantis-web-engine.so" beside the program (or where
// KORVANTIS_WEB_ENGINE_MODULE names it), loaded with the first view; without it no view can be
// made and every frame takes the failure path.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

// What a web view tells its frame, on the UI thread. Any member may be empty.
struct WebViewEvents {
  // A page finished loading, whether it loaded or not, with the view's address.
  std::function<void(const QString&)> pageComplete;
  // The view began to load a page.
  std::function<void()> loadStarted;
  // The load ended. `loaded` is false after a connection, name-lookup or certificate error or
  // an HTTP error status. A load that was stopped or replaced by another one ends without a
  // call. Called before pageComplete.
  std::function<void(bool loaded)> loadEnded;
  // The user followed a link that asks for a new window (target="_blank", or window.open in
  // answer to a click). The view opens no window for it.
  std::function<void(const QUrl&)> newWindowRequested;
};

// A page widget and what a frame does with it. Destroying it deletes the widget, unless its
// parent has done so already.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual QWidget* widget() const = 0;
  virtual void Navigate(const QUrl& url) = 0;
  // Ends the load in progress, if any.
  virtual void Stop() = 0;
};

// A hidden web view child of `parent`, or null when none can be made.
std::unique_ptr<WebView> CreateWebView(QWidget* parent, WebViewEvents events);
// While false, CreateWebView makes no view, as a build without the web engine (tests take the
// failure path this way).
void SetWebViewsAvailable(bool available);
// Tests: CreateWebView makes its views with `factory` instead of the web engine, also in a
// build without it. An empty function restores the web engine.
using WebViewFactory = std::function<std::unique_ptr<WebView>(QWidget*, WebViewEvents)>;
void SetWebViewFactory(WebViewFactory factory);

// The factory the module exports. Its name carries the version of WebView and WebViewEvents: a
// patcher that replaced itself beside an older module finds no factory and shows no pages,
// rather than calling code built for other classes. Change it with them.
inline constexpr const char* kWebViewFactorySymbol = "KorvantisCreateWebView1";

// The build's own web view, or null (always, without the web engine or its module).
std::unique_ptr<WebView> CreateEngineWebView(QWidget* parent, WebViewEvents events);

// Settings the web engine needs before the QApplication exists: no Chromium sandbox when the
// process runs as root (Chromium refuses to start its sandbox there; CI runs as root), and the
// engine's settings for the news frames, which are put back once the engine has started.
// Nothing without the web engine.
void PrepareWebEngine();
// Puts back the variables PrepareWebEngine set for the engine's start (called once the engine
// has started; again, it does nothing).
void RestoreAfterEngineStart();
