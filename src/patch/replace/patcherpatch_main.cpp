// patcherpatch: replaces the patcher's executable with the verified download "patcher2.exe".
// The patcher starts it in its own folder, naming its executable, and goes on; this program
// waits (at most two minutes) until the patcher has ended, puts the new executable in place in
// one step, starts it, and writes what it did to "patcherpatch.log".
//
// usage: patcherpatch EXECUTABLE-NAME        (run in the patcher's folder)
// Exit codes: 0 replaced and started, 64 bad usage, 69 the patcher did not end in time,
// 66 no verified download, 73 the replacement failed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/log/log.h"
#include "platform/named_mutex.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownload = "patcher2.exe";
constexpr const char* kPatcherMutex = "OnePatcherExecute";
constexpr auto kWaitLimit = std::chrono::minutes(2);

std::ofstream& Log() {
  static std::ofstream log("patcherpatch.log", std::ios::app);
  return log;
}

int Finish(int code, const std::string& what) {
  Log() << LogTimeStamp(std::time(nullptr)) << what << "\n";
  return code;
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool WaitForPatcherToEnd() {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (platform::IsNamedMutexHeld(kPatcherMutex)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !IsPlainFileName(argv[1]))
    return Finish(64, "usage: patcherpatch EXECUTABLE-NAME");
  const fs::path target = argv[1];
  if (!WaitForPatcherToEnd()) return Finish(69, "the patcher did not end within two minutes");
  std::error_code ec;
  if (!fs::is_regular_file(kDownload, ec)) return Finish(66, "no patcher2.exe to install");
  fs::permissions(kDownload,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
  // One rename: the old executable stays whole until the new one has taken its name.
  fs::rename(kDownload, target, ec);
  if (ec) return Finish(73, "cannot replace " + target.string() + ": " + ec.message());
  if (!platform::SpawnDetached(fs::absolute(target), {}, fs::current_path())) {
    return Finish(73, "replaced " + target.string() + " but cannot start it");
  }
  return Finish(0, "replaced " + target.string() + " with patcher2.exe and started it");
}
