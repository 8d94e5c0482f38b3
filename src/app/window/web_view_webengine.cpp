#include <unistd.h>

#include <QCoreApplication>
#include <QWebEngineView>

#include "app/window/web_view.h"

namespace {

// A page's links stay in its frame, as the platform's browser control keeps them: a link meant
// for a new window opens in this one.
class FrameView final : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;

 protected:
  QWebEngineView* createWindow(QWebEnginePage::WebWindowType /*type*/) override { return this; }
};

bool& ViewsAvailable() {
  static bool available = true;
  return available;
}

}  // namespace

void SetWebViewsAvailable(bool available) {
  ViewsAvailable() = available;
}

QWidget* CreateWebView(QWidget* parent, std::function<void(const QString&)> onPageComplete) {
  if (!ViewsAvailable()) return nullptr;
  auto* view = new FrameView(parent);
  view->hide();
  QObject::connect(view, &QWebEngineView::loadFinished, view,
                   [view, onPageComplete = std::move(onPageComplete)](bool /*ok*/) {
                     if (onPageComplete) onPageComplete(view->url().toString());
                   });
  return view;
}

void NavigateWebView(QWidget* view, const QUrl& url) {
  if (auto* web = dynamic_cast<QWebEngineView*>(view)) web->load(url);
}

void PrepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}
