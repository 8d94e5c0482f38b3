// patcher-cli: the patcher without a window, for servers, scripts and tests. It runs the same
// start-up as the window, takes the location from --location when none is stored, runs the
// patch thread with a live progress display, and answers questions on the terminal or with
// --yes. With --start it then does what the window's Start button does: clean-up, login and the
// game start.
//
// The exit codes, the files and the environment are listed by --help (PrintHelp), which is also
// where the manual page patcher-cli.1 is made from.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/game_folder.h"
#include "app/help_sections.h"
#include "app/patch_process.h"
#include "app/product_names.h"
#include "app/startup.h"
#include "cli/console_ui_host.h"
#include "cli/progress_display.h"
#include "cli/start_command.h"
#include "common/build_info.h"
#include "common/log/throw_type.h"
#include "config/main_settings.h"
#include "config/user_info.h"
#include "patch/folder_check.h"
#include "patch/self_update.h"
#include "platform/debug_output.h"
#include "platform/text_codec.h"
#include "ui/file_system.h"

namespace {

// The check server's signed release is older than the one accepted before: nothing to update.
constexpr int kExitOlderRelease = static_cast<int>(eThrowType::kOlderRelease);
constexpr int kExitUsage = 64;
constexpr int kExitNoLocation = 65;
constexpr int kExitNoGameFolder = 66;
constexpr int kExitAlreadyRunning = 75;  // try again later
constexpr int kExitNoSettings = 78;      // a configuration error

struct Options {
  std::optional<std::filesystem::path> gameFolder;
  std::optional<int> location;
  bool answerYes = false;
  bool trace = false;
  bool start = false;
  bool verify = false;
  bool repair = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> account;
  std::optional<std::int64_t> rateLimit;      // bytes a second
  std::string badValue;                       // a switch's value that is wrong, and why
  std::vector<std::string> patcherArguments;  // the patcher's own switches, passed through
};

void PrintSynopsis(std::ostream& out) {
  // One line each: help2man takes every line of the synopsis for a form of the command, and a
  // wrapped line for text of the description.
  out << "Usage: patcher-cli [--game-dir DIR] [--location N] [--yes] [--trace] [--limit-rate "
         "RATE] [--start [--account NAME]] [SWITCHES]\n"
         "  or:  patcher-cli [--game-dir DIR] [--location N] [--trace] --verify\n"
         "  or:  patcher-cli [--game-dir DIR] [--location N] [--trace] [--limit-rate RATE] "
         "--repair\n"
         "  or:  patcher-cli --help | --version\n";
}

void PrintOptions(std::ostream& out) {
  out << "Options:\n"
         "  --game-dir DIR  the installed game folder (default: the folder named by\n"
         "                  KORVANTIS_GAME_DIR, else this program's folder)\n"
         "  --location N    the location to use when none is stored (0, 1, ...)\n"
         "  --yes           answer every question with yes\n"
         "  --trace         show the trace lines on standard error\n"
         "  --start         after the update, log in and start the game; the password is\n"
         "                  typed on the terminal, or read from standard input's first line\n"
         "  --account NAME  the account to log in (default: the remembered one)\n"
         "  --verify        check every file the signed release installed up to the\n"
         "                  installed version against its signed index, one line for each\n"
         "                  file that is missing or damaged, and change nothing: exit 0 when\n"
         "                  all is well, 1 otherwise (needs a patcher with release keys)\n"
         "  --repair        the recovery run: with release keys, fetch every file that\n"
         "                  --verify finds missing or damaged (only those, with byte\n"
         "                  ranges) and put it in place; files the release did not install\n"
         "                  are never touched. Exit status as for an update\n"
         "  --limit-rate RATE  download at most RATE bytes a second (K, M, G: 1024, ...),\n"
         "                  at least 4K; 0 for none (default: LIMIT_RATE in UserInfo.ini)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and the commit it was built from, and exit\n"
         "  SWITCHES        the patcher's own: -at, -fc, -initmake=FILE (joined by '=')\n";
}

// Laid out for help2man: the synopsis, a description, "Options:", the custom section
// "*Exit status*", then "Environment:" and "Files:".
void PrintHelp(std::ostream& out) {
  PrintSynopsis(out);
  out << "Brings an installed Korvantis game folder up to date from its patch server, as the\n"
         "patcher's window does, showing both progress bars, the speed and the time left on a\n"
         "terminal; with --start it then logs the account in and starts the game.\n"
         "\n";
  PrintOptions(out);
  out << "\n"
         "*Exit status*\n"
         "  0    done (also when the patcher ends the run itself; with --start, the game was\n"
         "       started)\n"
         "  1    the update failed, or was refused: not what the signed release names\n"
         "  2    the server could not be reached\n"
         "  3    declined or cancelled\n"
         "  7    the server's signed release is older than the one this game folder accepted\n"
         "       (a mirror that lags behind): nothing to update; with --start the game is\n"
         "       started, the folder holding the release it accepted\n"
         "  10   the input or the login was refused\n"
         "  11   the game could not be started\n"
         "  12   with --start, the update did not finish, so nothing was started\n"
         "  64   bad usage\n"
         "  65   no location chosen\n"
         "  66   the game folder cannot be entered\n"
         "  75   another patcher or the game is running; try again later\n"
         "  78   the main settings file is missing, unreadable or names no patch or check\n"
         "       server\n"
         "  255  no resource archive\n"
         "\n";
  PrintEnvironmentAndFiles(out, "--start");
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--game-dir" && i + 1 < argc) {
      options.gameFolder = argv[++i];
    } else if (arg == "--location" && i + 1 < argc) {
      options.location = std::atoi(argv[++i]);
    } else if (arg == "--yes") {
      options.answerYes = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--start") {
      options.start = true;
    } else if (arg == "--verify") {
      options.verify = true;
    } else if (arg == "--repair") {
      options.repair = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--account" && i + 1 < argc) {
      options.account = argv[++i];
    } else if (arg == "--limit-rate" && i + 1 < argc) {
      std::string error;
      options.rateLimit = ParseRateLimit(argv[++i], error);
      if (!options.rateLimit) {
        options.badValue = "--limit-rate: " + error;
        return options;
      }
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      options.patcherArguments.push_back(arg);
    }
  }
  return options;
}

std::wstring JoinedCommandLine(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
  return platform::Utf8ToWide(joined);
}

// The location path of the window, answered from the command line.
bool ChooseLocation(CPatchProcess& app, std::optional<int> location) {
  if (!location || *location < 0) return false;
  app.selectedServerIndex = *location;
  app.config->server = *location;
  app.config->Save();
  app.LoadConnectionSettings();
  return true;
}

std::atomic<bool>* g_cancel = nullptr;

void OnInterrupt(int) {
  if (g_cancel != nullptr) g_cancel->store(true);
}

// Runs patch threads until no recovery run is asked for; the exit code.
// With `repair`, the first run is the recovery run.
int RunPatching(CPatchProcess& app, ConsoleUiHost& host, bool repair) {
  ProgressDisplay display(app, stdout);
  if (!(repair ? app.StartRecovery() : app.StartPatchThread())) {
    std::cout << "Patching is blocked while m_patch.id exists.\n";
    return 0;
  }
  for (;;) {
    while (app.patchThreadState != 0) {
      display.Refresh();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    app.WaitForPatchThread();
    display.Refresh();
    if (!host.TakeRecoveryRequest()) break;
    app.StartRecovery();
  }
  display.Finish();
  if (const auto code = host.requestedExit()) return *code;
  return app.lastOutcome.load();
}

int EndOfStartupExitCode(StartupResult startup, const ConsoleUiHost& host) {
  switch (startup) {
    case StartupResult::kAlreadyRunning:
      std::cerr << "patcher-cli: another patcher or the game is running\n";
      return kExitAlreadyRunning;
    case StartupResult::kSettingsUnreadable:
      std::cerr << "patcher-cli: the settings file "
                << platform::WideToUtf8(CheckMainSettings().file)
                << " is missing or unreadable, or names no patch or check server\n";
      return kExitNoSettings;
    case StartupResult::kReady:
    case StartupResult::kEndProcess:
      break;
  }
  return host.requestedExit().value_or(0);
}

// The status line already carries the reason; scripts that read standard error get it too.
void ReportFailureCause(const CPatchProcess& app, int code) {
  const std::wstring cause = app.failureCause();
  if ((code == 1 || code == 2 || code == kExitOlderRelease) && !cause.empty())
    std::cerr << "patcher-cli: " << platform::WideToUtf8(cause) << "\n";
}

// --verify: the files the signed release installed, checked in the game folder.
int VerifyFiles(CPatchProcess& app) {
  try {
    const std::vector<ExpectedFile> expected = FetchExpectedFiles(app);
    const std::vector<FileFinding> findings = FindDamagedFiles(expected);
    for (const FileFinding& finding : findings) {
      std::cout << (finding.kind == FileFinding::Kind::kMissing ? "missing: " : "damaged: ")
                << finding.name << "\n";
    }
    std::cout << expected.size() << (expected.size() == 1 ? " file" : " files") << " checked, "
              << findings.size() << " missing or damaged\n";
    return findings.empty() ? 0 : 1;
  } catch (eThrowType outcome) {
    const int code = outcome == eThrowType::kNoConnection ? 2 : 1;
    std::cerr << "patcher-cli: the game files cannot be checked"
              << (app.failureCause().empty() ? "" : ": " + platform::WideToUtf8(app.failureCause()))
              << "\n";
    return code;
  }
}

int NotStarted() {
  std::cerr << "patcher-cli: the update did not finish; the game is not started\n";
  return kExitNotUpToDate;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    PrintSynopsis(std::cerr);
    PrintOptions(std::cerr);
    return kExitUsage;
  }
  if (!options->badValue.empty()) {
    std::cerr << "patcher-cli: " << options->badValue << "\n";
    return kExitUsage;
  }
  if (options->help) {
    PrintHelp(std::cout);
    return 0;
  }
  if (options->version) {
    std::cout << VersionLine("patcher-cli") << "\n";
    return 0;
  }
  platform::SetDebugOutputEnabled(options->trace);
  if (!EnterGameFolder(options->gameFolder)) {
    std::cerr << "patcher-cli: cannot enter the game folder\n";
    return kExitNoGameFolder;
  }

  ConsoleUiHost host(options->answerYes);
  CPatchProcess app(host);
  CFileSystem* archive = OpenResourceArchive(host);
  if (archive == nullptr) return -1;
  CFileSystem& resources = *archive;
  std::cout << platform::WideToUtf8(WindowTitle(ReadProductNames(resources))) << std::endl;

  const StartupResult startup =
      InitialiseApplication(app, resources, JoinedCommandLine(options->patcherArguments));
  if (startup != StartupResult::kReady) {
    CFileSystem::Release();
    return EndOfStartupExitCode(startup, host);
  }
  ConfirmHealthyStart();  // its settings read: a new patcher being watched has started well
  std::cout << platform::WideToUtf8(app.versionText()) << std::endl;
  if (options->rateLimit) {
    app.downloadRateLimit = *options->rateLimit;
  } else if (const std::string error = ReadUserInfo().rateLimitError; !error.empty()) {
    std::cerr << "patcher-cli: " << error << "\n";
  }
  if (app.selectedServerIndex < 0 && !ChooseLocation(app, options->location)) {
    std::cerr << "patcher-cli: no location chosen yet; pass --location N\n";
    return kExitNoLocation;
  }
  if (options->verify) {
    const int verified = VerifyFiles(app);
    CFileSystem::Release();
    return verified;
  }
  g_cancel = &app.cancelRequested;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  int code = RunPatching(app, host, options->repair);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  ReportFailureCause(app, code);
  if (options->start && !host.requestedExit()) {
    // A server that lags behind has nothing to update; the folder holds what was accepted.
    code = code == 0 || code == kExitOlderRelease ? RunStartCommand(app, host, options->account)
                                                  : NotStarted();
  }
  CFileSystem::Release();
  return code;
}
