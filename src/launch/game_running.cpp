/*
 * Reports the game as running when its named mutex is held or when a process of either game
 * executable is found; the mutex is checked first and, when held, the process list is not read.
 */
#include "launch/game_running.h"

#include <array>
#include <string_view>

#include "launch/game_start.h"
#include "platform/named_mutex.h"
#include "platform/process_list.h"

namespace {
constexpr const char* kClientMutex = "Korvantis_Client";
}  // namespace

bool IsGameRunning() {
  constexpr std::array<std::wstring_view, 2> kExecutables = {kGameExecutable,
                                                             kTestRealmGameExecutable};
  return platform::IsNamedMutexHeld(kClientMutex) || platform::IsProgramRunning(kExecutables);
}
