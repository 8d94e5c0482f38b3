#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/window/web_view.h"
#include "common/log/log.h"
#include "platform/process.h"

// Qt's own setter of the context that every other graphics context shares with (the web engine
// sets it the same way when it is loaded into a running application).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

constexpr const char* kModuleName = "korvantis-web-engine.so";
// Where tests that run from their own folder find the build's module.
constexpr const char* kModuleVariable = "KORVANTIS_WEB_ENGINE_MODULE";

using CreateFunction = WebView* (*)(QWidget*, WebViewEvents*);

// The graphics context the engine draws through, made on the GUI thread just before the engine
// is loaded. Made with the application (Qt::AA_ShareOpenGLContexts), it loaded the system's
// graphics driver before the window could be shown (~40 ms of a 150 ms start); the engine would
// make one itself, but while its library is still being loaded. Kept for the life of the process.
void ShareGraphicsContext() {
  if (qt_gl_global_share_context() != nullptr) return;
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (!context->create()) LogPrint("[%s] no graphics context\n", "CreateEngineWebView");
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The module's factory, looked for once: beside the executable (where the build and the
// installation put it), or where the variable says. Null when it cannot be loaded.
CreateFunction ModuleFactory() {
  static const CreateFunction factory = []() -> CreateFunction {
    const char* named = std::getenv(kModuleVariable);
    const std::filesystem::path path = named != nullptr && *named != '\0'
                                           ? std::filesystem::path(named)
                                           : platform::ExecutablePath().parent_path() / kModuleName;
    ShareGraphicsContext();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      LogPrint("[%s] cannot load %s: %s\n", "CreateEngineWebView", path.c_str(), ::dlerror());
      return nullptr;
    }
    // Kept loaded for the life of the process: the engine's threads outlive any one view.
    auto* exported = reinterpret_cast<CreateFunction>(::dlsym(module, kWebViewFactorySymbol));
    if (exported == nullptr) {
      LogPrint("[%s] %s has no %s\n", "CreateEngineWebView", path.c_str(), kWebViewFactorySymbol);
    }
    return exported;
  }();
  return factory;
}

}  // namespace

std::unique_ptr<WebView> CreateEngineWebView(QWidget* parent, WebViewEvents events) {
  const CreateFunction create = ModuleFactory();
  if (create == nullptr) return nullptr;
  return std::unique_ptr<WebView>(create(parent, &events));
}

void PrepareWebEngine() {
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}
