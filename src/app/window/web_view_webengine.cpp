#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/web_view.h"
#include "common/log/log.h"
#include "platform/process.h"

// The module's file, linked into the programs that show news frames (embedded_web_engine). Weak,
// so that a program without it still links and sees null addresses.
extern "C" {
extern const char korvantis_web_engine_begin[] __attribute__((weak));
extern const char korvantis_web_engine_end[] __attribute__((weak));
}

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

// The module's bytes inside the executable; empty when it carries none.
std::string_view EmbeddedModule() {
  if (korvantis_web_engine_begin == nullptr || korvantis_web_engine_end == nullptr) return {};
  return {korvantis_web_engine_begin,
          static_cast<std::size_t>(korvantis_web_engine_end - korvantis_web_engine_begin)};
}

// The embedded module as a file in memory, which the loader reads like any other file; nothing
// when it cannot be made. The descriptor stays open for the life of the process.
std::optional<std::string> EmbeddedModuleFile() {
  std::string_view bytes = EmbeddedModule();
  if (bytes.empty()) return std::nullopt;
  const int fd = ::memfd_create(kModuleName, MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// Where the module is: where the variable says (tests that run from their own folder), else the
// one the executable carries, else the file beside the executable.
std::string ModulePath() {
  const char* named = std::getenv(kModuleVariable);
  if (named != nullptr && *named != '\0') return named;
  if (auto embedded = EmbeddedModuleFile()) return *embedded;
  return (platform::ExecutablePath().parent_path() / kModuleName).string();
}

// The module's factory, looked for once. Null when it cannot be loaded.
CreateFunction ModuleFactory() {
  static const CreateFunction factory = []() -> CreateFunction {
    const std::string path = ModulePath();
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
