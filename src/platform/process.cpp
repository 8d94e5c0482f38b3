/*
 * Reports the running executable's path from /proc/self/exe and the process id, and can move the
 * working directory to the executable's folder.
 */
#include "platform/process.h"

#include <unistd.h>

#include <system_error>

namespace platform {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

int CurrentProcessId() {
  return static_cast<int>(::getpid());
}

bool EnterExecutableFolder() {
  const auto exe = ExecutablePath();
  // An unknown path counts as success, since nothing was attempted.
  if (exe.empty()) return true;
  std::error_code ec;
  std::filesystem::current_path(exe.parent_path(), ec);
  return !ec;
}

}  // namespace platform
