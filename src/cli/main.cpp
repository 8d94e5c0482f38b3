// patcher-cli: the patcher without a window, for servers, scripts and tests. It runs the same
// start-up as the window and reports on the terminal.
//
// Exit codes: 0 done, 64 bad usage, 66 the game folder cannot be entered, 255 no resource
// archive.

#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/log/log.h"
#include "app/messages/languages.h"
#include "app/messages/message_table.h"
#include "app/messages/select_language.h"
#include "app/patch_process.h"
#include "app/product_names.h"
#include "cli/console_ui_host.h"
#include "config/main_settings.h"
#include "config/settings_catalogue.h"
#include "config/user_info.h"
#include "config/xini.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "ui/file_system.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoGameFolder = 66;

struct Options {
  std::optional<std::filesystem::path> gameFolder;
  bool answerYes = false;
  bool trace = false;
  std::vector<std::string> patcherArguments;  // the patcher's own switches, passed through
};

void PrintUsage(std::ostream& out) {
  out << "usage: patcher-cli [--game-dir DIR] [--yes] [--trace] [patcher switches]\n"
         "  --game-dir DIR  the installed game folder (default: this program's folder)\n"
         "  --yes           answer every question with yes\n"
         "  --trace         show the trace lines on standard error\n";
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--game-dir" && i + 1 < argc) {
      options.gameFolder = argv[++i];
    } else if (arg == "--yes") {
      options.answerYes = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      options.patcherArguments.push_back(arg);
    }
  }
  return options;
}

bool EnterGameFolder(const Options& options) {
  if (!options.gameFolder) return platform::EnterExecutableFolder();
  std::error_code ec;
  std::filesystem::current_path(*options.gameFolder, ec);
  return !ec;
}

std::string MainSettingsDescription() {
  XIni ini;
  if (platform::FileExists(settings::kMainFileEnciphered)) {
    return OpenMainSettings(ini) ? "patcherconfig.bin (enciphered)"
                                 : "patcherconfig.bin (unreadable)";
  }
  if (platform::FileExists(settings::kMainFile)) {
    return OpenMainSettings(ini) ? "PatcherConfig.ini" : "PatcherConfig.ini (unreadable)";
  }
  return "none";
}

void PrintStatus(int messageId) {
  std::cout << platform::WideToUtf8(GetMessageText(messageId)) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  platform::SetDebugOutputEnabled(options->trace);
  if (!EnterGameFolder(*options)) {
    std::cerr << "patcher-cli: cannot enter the game folder\n";
    return kExitNoGameFolder;
  }

  ConsoleUiHost host(options->answerYes);
  CPatchProcess app(host);
  app.selfUpdateEnabled = SelfUpdateAllowedByFile();

  CFileSystem& resources = CFileSystem::GetInstance();
  if (!resources.Init()) {
    host.ShowMessageBox(L"Failed resource read", L"Error", mb::kOk | mb::kIconError, false);
    CFileSystem::Release();
    return -1;
  }
  const ProductNames names = ReadProductNames(resources);
  std::cout << platform::WideToUtf8(WindowTitle(names)) << "\n";

  app.config = std::make_unique<CConfigXml>();
  SelectLanguage(app, resources, app.config->nation);
  const UserInfo user = ReadUserInfo();
  app.rememberId = user.rememberMe;

  std::cout << "Game folder: " << std::filesystem::current_path().string() << "\n"
            << "Language:    " << SectionCode(app.languageIndex) << " (nation "
            << app.config->nation << ", language " << app.config->language << ")\n"
            << "Location:    "
            << (app.config->server < 0 ? std::string("not chosen")
                                       : std::to_string(app.config->server))
            << "\n"
            << "Settings:    " << MainSettingsDescription() << "\n"
            << "Self-update: " << (app.selfUpdateEnabled ? "on" : "off") << "\n"
            << "Account:     "
            << (app.rememberId ? platform::WideToUtf8(user.name) : std::string("(not remembered)"))
            << "\n";
  PrintStatus(32);
  PrintStatus(1);
  LogPrint("[%s] start-up complete\n", "patcher-cli");
  CFileSystem::Release();
  return host.requestedExit().value_or(0);
}
