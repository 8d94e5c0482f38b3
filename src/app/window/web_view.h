#pragma once
// The web view behind a browser frame. Built on Qt WebEngine when the build has it
// (KORVANTIS_WEBENGINE); without it no view can be made and every frame takes the failure path.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// A hidden web view child of `parent`, or null when none can be made. `onPageComplete` is called
// with the address of every page that finishes loading. Links clicked in the page, also those
// meant for a new window, open in the same view.
QWidget* CreateWebView(QWidget* parent, std::function<void(const QString&)> onPageComplete);
// While false, CreateWebView makes no view, as a build without the web engine (tests take the
// failure path this way).
void SetWebViewsAvailable(bool available);
// Loads `url` into a view made by CreateWebView.
void NavigateWebView(QWidget* view, const QUrl& url);

// Settings the web engine needs before the QApplication exists: a shared graphics context, and
// no Chromium sandbox when the process runs as root (Chromium refuses to start its sandbox
// there; CI runs as root). Nothing without the web engine.
void PrepareWebEngine();
