#pragma once
// A program a test starts, with the argument list given (the first argument included, so a test
// can name the process as it likes), its standard input and output optionally taken from and
// sent to files; killed and reaped when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// Ends the process at once and reaps it, the way a crash ends a program.
inline void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

class ChildProcess {
 public:
  // Empty paths leave the test's own standard input and output to the program.
  struct Streams {
    std::filesystem::path input;
    std::filesystem::path output;  // created or truncated
    bool errorToOutput;            // standard error goes to `output` too (false when left out)
    std::filesystem::path error;   // created or truncated; standard error alone
    // Changes to the test's environment: "NAME=VALUE" sets NAME, "NAME" alone removes it.
    std::vector<std::string> environment;
  };

  ChildProcess(const std::filesystem::path& program, std::vector<std::string> arguments,
               const Streams& streams = {})
      : arguments_(std::move(arguments)) {
    std::vector<char*> argv;
    for (auto& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.input.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY, 0);
    }
    if (!streams.output.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (streams.errorToOutput)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (!streams.error.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.error.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> environment = Environment(streams.environment);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int result =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + program.string());
    WaitUntilExecuting();
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the program to end; its exit code, or -1 when a signal ended it.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits up to `patience` for the program to end: its exit code as Wait gives it, or nothing
  // when it still runs (a bound for a program that may hang).
  std::optional<int> WaitAtMost(std::chrono::milliseconds patience) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      int status = 0;
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (ended < 0 && errno != EINTR) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      ::usleep(5000);
    }
  }

  // Ends the program at once and reaps it; nothing happens when it is gone already.
  void Kill() {
    if (pid_ <= 0) return;
    KillAndReap(pid_);
    pid_ = -1;
  }

 private:
  // The test's environment with `changes` applied.
  static std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string name = nameOf(*entry);
      bool changed = false;
      for (const auto& change : changes) changed |= nameOf(change) == name;
      if (!changed) result.emplace_back(*entry);
    }
    for (const auto& change : changes) {
      if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
  }

  // posix_spawn returns while the kernel is still replacing the program: descriptors marked
  // close-on-exec may still be open, and /proc may still show the old name and arguments. The
  // new arguments are set up last, so once they show, the program runs.
  void WaitUntilExecuting() {
    std::string expected;
    for (const auto& argument : arguments_) expected.append(argument).push_back('\0');
    const auto cmdline = "/proc/" + std::to_string(pid_) + "/cmdline";
    for (int attempt = 0; attempt < 5000; ++attempt) {
      std::ifstream in(cmdline, std::ios::binary);
      const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (shown == expected || HasEnded()) return;
      ::usleep(1000);
    }
    Kill();
    throw std::runtime_error("the started program did not show up in /proc");
  }

  // A program that ends at once is a zombie by the time it is looked at, and a zombie shows no
  // arguments at all: it did run.
  bool HasEnded() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z';
  }

  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
