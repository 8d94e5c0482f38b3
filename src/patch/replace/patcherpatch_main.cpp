// patcherpatch: replaces the patcher's executable with the verified download "patcher2.exe".
// The patcher starts it from its own folder, in the game folder where it saved the download, and
// goes on. This program waits for as long as the patcher runs (the player may leave it open for
// hours before pressing Start or closing it), then puts the new executable in place in one step
// and starts it. When the game runs by then, the patcher ended by starting it: the executable is
// replaced, but no new patcher is started beside the game. What it did goes to
// "patcherpatch.log" in the working folder.
//
// The old executable is kept beside the new one (its name + ".old") until the new patcher has
// shown that it starts: it removes "patcher.trial" once its window is shown (or ends with 0).
// When it ends otherwise, crashes, or does neither within KORVANTIS_PATCHERPATCH_TRIAL_MS
// milliseconds (default 60000; it is then ended), the old executable is put back and started,
// and the new one's MD5 digest goes to "patcher.rejected", so that the old patcher does not fetch
// the same build again.
//
// usage: patcherpatch EXECUTABLE SHA256 [PATCHER-ID]
//   EXECUTABLE  the patcher's executable: a full path, or a file name in the working folder
//   SHA256      the SHA-256 (64 lower-case hexadecimal digits) of the download the patcher
//               checked; "patcher2.exe" is installed only while it still has exactly these bytes
//   PATCHER-ID  the patcher's process id; without it, the patcher's lock is all there is to see
// It waits while that process runs or any patcher holds "OnePatcherExecute", looking every
// KORVANTIS_PATCHERPATCH_POLL_MS milliseconds (default 500). An id that names no running process
// means the patcher has ended already.
// Exit codes: 0 replaced (and started unless the game runs), 64 bad usage, 65 "patcher2.exe" is
// not the file it was started for (nothing replaced), 66 no download, 73 the replacement failed,
// 70 the new patcher did not start and the old one was put back.

#include <signal.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/log/log.h"
#include "launch/game_running.h"
#include "patch/self_update.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/process_list.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownload = "patcher2.exe";
constexpr const char* kPatcherMutex = "OnePatcherExecute";
constexpr const char* kPollVariable = "KORVANTIS_PATCHERPATCH_POLL_MS";
constexpr std::chrono::milliseconds kDefaultPoll{500};
constexpr const char* kTrialVariable = "KORVANTIS_PATCHERPATCH_TRIAL_MS";
constexpr std::chrono::milliseconds kDefaultTrial{60'000};

struct Arguments {
  fs::path target;
  std::string sha256;
  std::optional<platform::ProcessIdentity> patcher;  // nothing: no id given, or ended already
};

std::ofstream& Log() {
  static std::ofstream log("patcherpatch.log", std::ios::app);
  return log;
}

int Finish(int code, const std::string& what) {
  Log() << LogTimeStamp(std::time(nullptr)) << what << "\n";
  return code;
}

// A full path, or a plain file name; nothing that climbs out of the working folder.
bool IsTargetPath(const fs::path& path) {
  if (path.is_absolute()) return path.has_filename();
  const std::string name = path.string();
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<int> ParseProcessId(std::string_view text) {
  int pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool IsSha256(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  if (argc < 3 || argc > 4 || !IsTargetPath(argv[1]) || !IsSha256(argv[2])) return std::nullopt;
  Arguments arguments{argv[1], argv[2], std::nullopt};
  if (argc == 4) {
    const auto pid = ParseProcessId(argv[3]);
    if (!pid) return std::nullopt;
    arguments.patcher = platform::FindProcess(*pid);
  }
  return arguments;
}

// Milliseconds from the variable `name`, or `fallback` when it is unset or not a positive number.
std::chrono::milliseconds Milliseconds(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view value(text);
  int milliseconds = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  if (error != std::errc() || end != value.data() + value.size() || milliseconds <= 0) {
    return fallback;
  }
  return std::chrono::milliseconds(milliseconds);
}

// No time limit: the patcher stays open until the player is done with it. Neither sign can hang
// for ever: the kernel drops the lock when its holder ends, however it ends, and a process id is
// checked together with the process's start time, so a later process with the same id does not
// count.
void WaitForPatcherToEnd(const std::optional<platform::ProcessIdentity>& patcher,
                         std::chrono::milliseconds poll) {
  while ((patcher && platform::IsStillRunning(*patcher)) ||
         platform::IsNamedMutexHeld(kPatcherMutex)) {
    std::this_thread::sleep_for(poll);
  }
}

enum class Replacement { kDone, kNotTheCheckedFile, kFailed };

fs::path BackupOf(const fs::path& target) {
  return target.parent_path() / (target.filename().string() + ".old");
}

bool TrialPending() {
  std::error_code ec;
  return fs::exists(self_update::kTrialMarker, ec);
}

// How the new patcher's start went: empty when it started well, else what happened.
std::string WatchStart(int pid, std::chrono::milliseconds limit, std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (!TrialPending()) return {};
      return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                 : "ended with " + std::to_string(WEXITSTATUS(status));
    }
    if (!TrialPending()) return {};
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "did not start within " + std::to_string(limit.count()) + " ms";
    }
    std::this_thread::sleep_for(std::min(poll, std::chrono::milliseconds(100)));
  }
}

// Puts the old executable back and starts it; the new one's digest is remembered as rejected.
int Revert(const fs::path& target, const std::string& how) {
  const auto md5 = platform::FileDigestHex(target, platform::DigestKind::kMd5);
  std::error_code ec;
  fs::rename(BackupOf(target), target, ec);
  if (ec)
    return Finish(
        73, "the new patcher " + how + ", and the old one cannot be put back: " + ec.message());
  if (md5) platform::WriteFileAtomically(self_update::kRejectedDigest, *md5);
  const bool started = platform::SpawnDetached(fs::absolute(target), {}, fs::current_path());
  return Finish(70, "the new patcher " + how + "; put the old " + target.string() + " back" +
                        (started ? " and started it" : " but cannot start it"));
}

// The old executable stays whole until the new one takes its name in one rename. The download
// may lie on another file system than the executable (a game folder given to patcher-cli), so it
// is first copied beside the executable, under a name of this helper's own. The copy is what
// gets installed, so the copy is what is checked: a "patcher2.exe" changed after the patcher's
// check, or one another helper was started for, is never installed.
Replacement ReplaceExecutable(const fs::path& download, const fs::path& target,
                              const std::string& sha256, std::error_code& ec) {
  const fs::path staged = target.parent_path() / (target.filename().string() + ".new-" +
                                                  std::to_string(platform::CurrentProcessId()));
  fs::copy_file(download, staged, fs::copy_options::overwrite_existing, ec);
  std::error_code ignored;
  if (!ec && platform::FileDigestHex(staged, platform::DigestKind::kSha256) != sha256) {
    fs::remove(staged, ignored);
    return Replacement::kNotTheCheckedFile;
  }
  if (!ec) {
    fs::permissions(staged,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
  }
  // The old executable stays, under another name, until the new one has started well.
  const fs::path backup = BackupOf(target);
  fs::remove(backup, ignored);
  if (!ec) {
    fs::create_hard_link(target, backup, ec);
    if (ec) fs::copy_file(target, backup, ec);
  }
  if (!ec) fs::rename(staged, target, ec);
  fs::remove(ec ? staged : download, ignored);
  return ec ? Replacement::kFailed : Replacement::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = ParseArguments(argc, argv);
  if (!arguments) return Finish(64, "usage: patcherpatch EXECUTABLE SHA256 [PATCHER-ID]");
  const fs::path& target = arguments->target;
  const std::chrono::milliseconds poll = Milliseconds(kPollVariable, kDefaultPoll);
  WaitForPatcherToEnd(arguments->patcher, poll);
  std::error_code ec;
  if (!fs::is_regular_file(kDownload, ec)) return Finish(66, "no patcher2.exe to install");
  switch (ReplaceExecutable(kDownload, target, arguments->sha256, ec)) {
    case Replacement::kNotTheCheckedFile:
      return Finish(65, "patcher2.exe is not the checked download " + arguments->sha256 + "; " +
                            target.string() + " is kept");
    case Replacement::kFailed:
      return Finish(73, "cannot replace " + target.string() + ": " + ec.message());
    case Replacement::kDone:
      break;
  }
  std::error_code ignored;
  if (IsGameRunning()) {
    fs::remove(BackupOf(target), ignored);
    return Finish(0, "replaced " + target.string() +
                         " with patcher2.exe; the game runs, so "
                         "no new patcher is started");
  }
  platform::WriteFileAtomically(self_update::kTrialMarker, arguments->sha256 + "\n");
  const auto pid = platform::SpawnDetachedProcess(fs::absolute(target), {}, fs::current_path());
  if (!pid) {
    fs::remove(self_update::kTrialMarker, ignored);
    return Revert(target, "cannot be started");
  }
  const std::string how = WatchStart(*pid, Milliseconds(kTrialVariable, kDefaultTrial), poll);
  fs::remove(self_update::kTrialMarker, ignored);
  if (!how.empty()) return Revert(target, how);
  fs::remove(BackupOf(target), ignored);
  return Finish(0, "replaced " + target.string() + " with patcher2.exe and started it");
}
