// Patcher: the patcher and launcher with its window. The start-up runs in the order the program
// has always used: resource archive, names, main window, working folder, application
// initialisation, show, location or patch thread, event loop, orderly shutdown. Its own switches
// (--game-dir, --help, --version) are taken out of the command line first.

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_folder.h"
#include "app/help_sections.h"
#include "app/patch_process.h"
#include "app/product_names.h"
#include "app/startup.h"
#include "app/window/desktop_identity.h"
#include "app/window/main_window.h"
#include "app/window/news_retry.h"
#include "app/window/patch_thread_wait.h"
#include "app/window/qt_ui_host.h"
#include "app/window/secondary_windows.h"
#include "app/window/web_view.h"
#include "app/window_switches.h"
#include "common/build_info.h"
#include "common/messages/builtin_messages.h"
#include "patch/self_update.h"
#include "platform/text_codec.h"
#include "ui/file_system.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_text.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoGameFolder = 66;
constexpr int kFolderNotFoundMessage = 29;

void PrintSynopsis(std::ostream& out, const std::string& program) {
  out << "Usage: " << program << " [--game-dir DIR] [SWITCHES]\n"
      << "  or:  " << program << " --help | --version\n";
}

// Laid out for help2man, which makes the manual page from it.
void PrintHelp(std::ostream& out, const std::string& program) {
  PrintSynopsis(out, program);
  out << "The Korvantis patcher and launcher: brings the installed game folder up to date from\n"
         "its patch server, shows the game's news, lets the player choose a location and a\n"
         "language, logs the account in and starts the game. patcher-cli does the same on a\n"
         "terminal.\n"
         "\n"
         "Options:\n"
         "  --game-dir DIR  the installed game folder (default: the folder named by\n"
         "                  KORVANTIS_GAME_DIR, else this program's folder)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and the commit it was built from, and exit\n"
         "  SWITCHES        the patcher's own, as the game's launcher passes them: -at (end\n"
         "                  after the update), -fc (skip the version check), -initmake=FILE\n"
         "                  (write the digest of this program to FILE and stop); Qt's own\n"
         "                  options, such as -platform, are taken too\n"
         "\n"
         "*Exit status*\n"
         "  0    the window was closed, or the patcher ended itself (also after telling that\n"
         "       another patcher or the game is running)\n"
         "  1    the main settings file is missing, unreadable or names no patch or check\n"
         "       server (\".ini Error\")\n"
         "  64   bad usage\n"
         "  66   the game folder cannot be entered\n"
         "  255  no resource archive (\"Failed resource read\")\n"
         "\n";
  PrintEnvironmentAndFiles(out, "the Start button");
}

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
  WindowSwitches switches = ParseWindowSwitches(argc, argv);
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "Patcher";
  if (switches.badUsage) {
    PrintSynopsis(std::cerr, program);
    return kExitUsage;
  }
  if (switches.help) {
    PrintHelp(std::cout, program);
    return 0;
  }
  if (switches.version) {
    std::cout << VersionLine(program) << "\n";
    return 0;
  }
  // Qt takes its own options out of the rest; the patcher reads what remains.
  std::vector<char*> rest;
  for (std::string& argument : switches.rest) rest.push_back(argument.data());
  rest.push_back(nullptr);
  int restCount = static_cast<int>(switches.rest.size());

  PrepareWebEngine();
  SetFrameRetrySchedule(RetryScheduleFromVariable(std::getenv(kNewsRetryVariable)));
  QApplication qtApplication(restCount, rest.data());
  SetDesktopNames();
  QtUiHost host;
  CPatchProcess app(host);

  // The window needs its skin before it enters the game folder, whose "res" folder may hold it.
  CFileSystem* archive = OpenResourceArchive(host, ChooseGameFolder(switches.gameFolder));
  if (archive == nullptr) return -1;
  CFileSystem& resources = *archive;
  SetProgramIcon(resources);
  host.SetSkinFiles(&resources);
  const std::wstring commandLine = NarrowCommandLine(restCount, rest.data());
  const ProductNames names = ReadProductNames(resources);
  app.gameName = names.game;

  auto window = std::make_unique<MainWindow>(app, host, resources, WindowTitle(names));
  SetMainWindowWidget(window.get());
  if (!EnterGameFolder(switches.gameFolder)) {
    const std::wstring folder = ChooseGameFolder(switches.gameFolder).wstring();
    host.ShowMessageBox(BuiltInMessages()[kFolderNotFoundMessage] + folder, L"Error",
                        mb::kOk | mb::kIconError, false);
    ShutDown(host, app, window);
    return kExitNoGameFolder;
  }

  app.isPublishedPatcher = true;  // operators publish the window program as "Patcher.exe"
  const StartupResult startup = InitialiseApplication(app, resources, commandLine);
  if (startup != StartupResult::kReady) {
    ShutDown(host, app, window);
    return host.requestedExit().value_or(0);
  }

  // The skin is built and its first frame painted before the window is shown: the window comes
  // up drawn, and the web engine starts once it is on the screen.
  window->RenderFrame();
  window->ShowThenOpenNews(std::chrono::milliseconds(500));
  // Shown: a new patcher that the replacement helper watches has started well.
  ConfirmHealthyStart();
  if (app.selectedServerIndex == -1) {
    RunSelectLocation(*window, resources, app);
  } else {
    app.StartPatchThread();
  }
  const int code = QApplication::exec();
  ShutDown(host, app, window);
  return host.requestedExit().value_or(code);
}
