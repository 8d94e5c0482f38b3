// The start-up checks of the application object: one patcher at a time, none while the game
// runs, and the patcher's own switches.

#include <memory>

#include "app/patch_process.h"
#include "common/messages/message_table.h"
#include "common/ui_host.h"
#include "launch/command_line.h"
#include "launch/game_running.h"
#include "patch/patcher_identity.h"
#include "platform/named_mutex.h"

namespace {
constexpr const char* kPatcherMutex = "OnePatcherExecute";
}  // namespace

bool CPatchProcess::CheckSingleInstance() {
  auto lock = std::make_unique<platform::NamedMutexHolder>(kPatcherMutex);
  // A lock that cannot be set up at all (no runtime folder) does not keep the player out.
  const bool another = lock->state() == platform::NamedMutexHolder::State::kHeldElsewhere;
  instanceLock_ = std::move(lock);
  int message = 0;
  if (another) {
    message = 2;
  } else if (IsGameRunning()) {
    message = 3;
  }
  if (message == 0) return true;
  host().ShowMessageBox(GetMessageText(message), L"Error", 0, true);
  host().EndProcess(0);
  return false;
}

bool CPatchProcess::ParseCommandLine(const std::wstring& commandLine) {
  const PatcherSwitches switches = ParsePatcherSwitches(commandLine);
  if (switches.exitAfterPatch) exitAfterPatch = true;
  if (switches.skipAssetCheck) skipAssetCheck = true;
  if (!switches.digestFile) return true;
  MakePatcherIdentity(*this, *switches.digestFile);
  host().EndProcess(0);
  return false;
}
