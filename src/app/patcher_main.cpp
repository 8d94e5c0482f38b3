// Patcher: the patcher and launcher with its window. The start-up runs in the order the program
// has always used: resource archive, names, main window, working folder, application
// initialisation, show, location or patch thread, event loop, orderly shutdown.

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/patch_process.h"
#include "app/product_names.h"
#include "app/startup.h"
#include "app/window/main_window.h"
#include "app/window/news_retry.h"
#include "app/window/patch_thread_wait.h"
#include "app/window/qt_ui_host.h"
#include "app/window/secondary_windows.h"
#include "app/window/web_view.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "ui/file_system.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_text.h"

namespace {

// The program's arguments joined by blanks: the command line the patcher's switches are read
// from ("-at=-fc", "-fc@-at").
std::wstring NarrowCommandLine(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
  return platform::Utf8ToWide(joined);
}

// Everything that must end before the application object: the patch thread (still allowed to
// finish its calls to this thread), the skin's window and the archive.
void ShutDown(QtUiHost& host, CPatchProcess& app, std::unique_ptr<MainWindow>& window) {
  app.cancelRequested = true;
  app.closeRequested = true;
  host.BeginShutdown();
  WaitForPatchThreadServingCalls(app);
  SetMainWindowWidget(nullptr);
  window.reset();
  CFileSystem::Release();
  RemoveInstalledFonts();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareWebEngine();
  SetFrameRetrySchedule(RetryScheduleFromVariable(std::getenv(kNewsRetryVariable)));
  QApplication qtApplication(argc, argv);
  QtUiHost host;
  CPatchProcess app(host);

  CFileSystem* archive = OpenResourceArchive(host);
  if (archive == nullptr) return -1;
  CFileSystem& resources = *archive;
  const std::wstring commandLine = NarrowCommandLine(argc, argv);
  const ProductNames names = ReadProductNames(resources);
  app.gameName = names.game;

  auto window = std::make_unique<MainWindow>(app, host, resources, WindowTitle(names));
  SetMainWindowWidget(window.get());
  platform::EnterExecutableFolder();

  const StartupResult startup = InitialiseApplication(app, resources, commandLine);
  if (startup != StartupResult::kReady) {
    ShutDown(host, app, window);
    return host.requestedExit().value_or(0);
  }

  window->show();
  if (app.selectedServerIndex == -1) {
    RunSelectLocation(*window, app);
  } else {
    app.StartPatchThread();
  }
  const int code = QApplication::exec();
  ShutDown(host, app, window);
  return host.requestedExit().value_or(code);
}
