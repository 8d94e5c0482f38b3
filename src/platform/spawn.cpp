/*
 * Starts programs through posix_spawn in a session of their own, without waiting for them, and
 * finds executables in the folders of $PATH. OpenUrlInBrowser joins the two: it looks up xdg-open
 * and starts it on the address. SpawnDetached only drops the process id that SpawnDetachedProcess
 * returns.
 */
#include "platform/spawn.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>

// The process environment, passed on unchanged to every started program.
extern char** environ;

namespace platform {

bool SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder) {
  return SpawnDetachedProcess(program, arguments, workingFolder).has_value();
}

std::optional<int> SpawnDetachedProcess(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& workingFolder) {
  // argv[0] is the program's path. argv points into `strings`, which must stay alive until
  // posix_spawn returns.
  std::vector<std::string> strings = {program.string()};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // POSIX_SPAWN_SETSID puts the child in a new session that has no controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int result =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number rather than setting errno, and any nonzero value means no
  // child was started.
  if (result != 0) return std::nullopt;
  return static_cast<int>(pid);
}

std::optional<std::filesystem::path> FindOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || program.empty()) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const size_t colon = folders.find(':');
    // An empty entry means the current folder, as in a shell.
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : std::string(folder)) / program;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing; access checks
    // that this user may run the file.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      // Relative entries such as "." come back made absolute against the current folder.
      return std::filesystem::absolute(candidate, ec);
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

bool OpenUrlInBrowser(const std::string& url) {
  const auto opener = FindOnPath("xdg-open");
  // xdg-open runs in this process's current folder.
  return opener && SpawnDetached(*opener, {url}, std::filesystem::current_path());
}

}  // namespace platform
