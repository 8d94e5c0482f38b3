#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/window/web_view.h"
#include "common/log/log.h"
#include "platform/process.h"

namespace {

constexpr const char* kModuleName = "korvantis-web-engine.so";
// Where tests that run from their own folder find the build's module.
constexpr const char* kModuleVariable = "KORVANTIS_WEB_ENGINE_MODULE";

using CreateFunction = WebView* (*)(QWidget*, WebViewEvents*);

// The module's factory, looked for once: beside the executable (where the build and the
// installation put it), or where the variable says. Null when it cannot be loaded.
CreateFunction ModuleFactory() {
  static const CreateFunction factory = []() -> CreateFunction {
    const char* named = std::getenv(kModuleVariable);
    const std::filesystem::path path = named != nullptr && *named != '\0'
                                           ? std::filesystem::path(named)
                                           : platform::ExecutablePath().parent_path() / kModuleName;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      LogPrint("[%s] cannot load %s: %s\n", "CreateEngineWebView", path.c_str(), ::dlerror());
      return nullptr;
    }
    // Kept loaded for the life of the process: the engine's threads outlive any one view.
    auto* factory = reinterpret_cast<CreateFunction>(::dlsym(module, kWebViewFactorySymbol));
    if (factory == nullptr) {
      LogPrint("[%s] %s has no %s\n", "CreateEngineWebView", path.c_str(), kWebViewFactorySymbol);
    }
    return factory;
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
  // Needed before the QApplication exists, although the engine comes later: without the shared
  // graphics context it cannot draw. Its creation is most of the QApplication's cost.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}
