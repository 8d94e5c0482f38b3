#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/web_view.h"
#include "common/log/log.h"
#include "platform/process.h"

// The module's file, linked into the programs that show news frames (embedded_web_engine). Weak,
// so that a program without it still links and sees null addresses.
extern "C" {
extern const char korvantis_web_engine_begin[] __attribute__((weak));
extern const char korvantis_web_engine_end[] __attribute__((weak));
}

namespace {

constexpr const char* kModuleName = "korvantis-web-engine.so";
// Where tests that run from their own folder find the build's module.
constexpr const char* kModuleVariable = "KORVANTIS_WEB_ENGINE_MODULE";

using CreateFunction = WebView* (*)(QWidget*, WebViewEvents*);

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
  std::unique_ptr<WebView> view(create(parent, &events));
  // The engine has started with the first view and read its settings.
  RestoreAfterEngineStart();
  return view;
}

namespace {

// Variables set for the engine's start alone, with the value they had before (if any).
struct SavedVariable {
  const char* name;
  std::optional<QByteArray> before;
};
std::vector<SavedVariable>& EngineStartVariables() {
  static std::vector<SavedVariable> saved;
  return saved;
}

void SetForEngineStart(const char* name, const QByteArray& value) {
  std::optional<QByteArray> before;
  if (qEnvironmentVariableIsSet(name)) before = qgetenv(name);
  EngineStartVariables().push_back({name, before});
  qputenv(name, value);
}

}  // namespace

void PrepareWebEngine() {
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The news frames show a few small static pages; the engine is set up for that, each setting
  // for the memory it saves (bench/window_bench.sh: 264 MB for the window and its page processes
  // before, 176 MB after). The pages are drawn in software (StartEngine in
  // web_engine_module.cpp). These settings are variables the engine and Qt read while the engine
  // is loaded and started; set here, before the application's threads exist, and put back as
  // they were once the first view is made (RestoreAfterEngineStart), so that programs the
  // patcher starts later (the game, the desktop's browser) never see them.
  //
  // No OpenGL for the window's process: loading the engine would otherwise make Qt's X11
  // platform probe the system's OpenGL driver (without a graphics card Mesa's llvmpipe, about
  // 35 MB), which the pages drawn in software never use. A player's own choice stays.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    SetForEngineStart("QT_XCB_GL_INTEGRATION", "none");
  }
  // Chromium's switches. The player's own (the same variable) follow ours, so that a switch
  // given there wins.
  //  --renderer-process-limit=1: both frames (and any popup page) in one page process instead
  //    of one each (about 6 MB).
  //  --no-unsandboxed-zygote: no second zygote process for helper processes without a sandbox;
  //    the engine runs its GPU and network parts in the window's process and starts none of
  //    them (about 10 MB).
  //  --disable-gpu: no GPU compositing; the pages are drawn in software anyway.
  QByteArray flags = "--renderer-process-limit=1 --no-unsandboxed-zygote --disable-gpu";
  const QByteArray playerFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!playerFlags.isEmpty()) flags += " " + playerFlags;
  SetForEngineStart("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void RestoreAfterEngineStart() {
  for (const SavedVariable& variable : EngineStartVariables()) {
    if (variable.before) {
      qputenv(variable.name, *variable.before);
    } else {
      qunsetenv(variable.name);
    }
  }
  EngineStartVariables().clear();
}
