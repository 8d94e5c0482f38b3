#include "platform/process_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The kernel keeps this many bytes of a process's name (TASK_COMM_LEN less the terminator).
constexpr size_t kKernelNameBytes = 15;

// wine's launcher and loaders, as they show while wine starts a Windows program.
constexpr std::array<std::string_view, 4> kWineLoaders = {"WINE", "WINE64", "WINE-PRELOADER",
                                                          "WINE64-PRELOADER"};

// /proc files report no size, so they are read up to a bound instead of by their length.
std::string ReadHead(const fs::path& file, size_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(maxBytes, '\0');
  size_t used = 0;
  while (used < maxBytes) {
    const ssize_t n = ::read(fd, bytes.data() + used, maxBytes - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string LastComponent(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t start; (start = text.find_first_not_of(" \n")) != std::string_view::npos;) {
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \n"), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

struct StatInfo {
  std::string name;  // the kernel's name of the process
  char state = '?';
  std::uint64_t startTime = 0;
};

// /proc/<pid>/stat: "pid (name) state ..." where the name may itself hold blanks and parentheses,
// so it ends at the last ")". proc(5) numbers the state as field 3 and the start time as field 22.
std::optional<StatInfo> ReadStat(const fs::path& processFolder) {
  const std::string stat = ReadHead(processFolder / "stat", 1024);
  const size_t nameStart = stat.find('(');
  const size_t nameEnd = stat.rfind(')');
  if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart) {
    return std::nullopt;
  }
  const auto fields = SplitAtBlanks(std::string_view(stat).substr(nameEnd + 1));  // field 3 on
  constexpr size_t kStartTime = 22 - 3;
  if (fields.size() <= kStartTime || fields[0].empty()) return std::nullopt;
  StatInfo info;
  info.name = stat.substr(nameStart + 1, nameEnd - nameStart - 1);
  info.state = fields[0][0];
  const std::string_view start = fields[kStartTime];
  if (std::from_chars(start.data(), start.data() + start.size(), info.startTime).ec !=
      std::errc()) {
    return std::nullopt;
  }
  return info;
}

bool HasEnded(char state) {
  return state == 'Z' || state == 'X';  // a zombie, or dead
}

// What a process shows of itself; its arguments are read only when asked for.
class ProcessView {
 public:
  explicit ProcessView(fs::path folder) : folder_(std::move(folder)) {}

  // Empty for a process that has ended, including one that was listed a moment ago.
  const std::string& KernelName() {
    if (!kernelName_) {
      const auto stat = ReadStat(folder_);
      kernelName_ = stat && !HasEnded(stat->state) ? stat->name : "";
    }
    return *kernelName_;
  }

  // The command line's arguments; kernel threads have none.
  const std::vector<std::string>& Arguments() {
    if (!arguments_) {
      arguments_.emplace();
      const std::string cmdline = ReadHead(folder_ / "cmdline", 4096);
      for (size_t start = 0; start < cmdline.size();) {
        size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        arguments_->push_back(cmdline.substr(start, end - start));
        start = end + 1;
      }
    }
    return *arguments_;
  }

  std::string FirstArgumentName() {
    return Arguments().empty() ? std::string() : LastComponent(Arguments()[0]);
  }

 private:
  fs::path folder_;
  std::optional<std::string> kernelName_;
  std::optional<std::vector<std::string>> arguments_;
};

bool IsProcessFolder(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `matches` is true of some running process.
template <typename Matches>
bool AnyRunningProcess(Matches matches) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsProcessFolder(*it)) continue;
    ProcessView process(it->path());
    if (!process.KernelName().empty() && matches(process)) return true;
  }
  return false;
}

bool IsWineLoader(std::string_view upperName) {
  return std::find(kWineLoaders.begin(), kWineLoaders.end(), upperName) != kWineLoaders.end();
}

// The upper-cased last component of the program wine runs; empty when `process` is no wine.
std::string ProgramRunByWine(ProcessView& process) {
  const auto& arguments = process.Arguments();
  if (!IsWineLoader(UpperAscii(process.KernelName())) &&
      !IsWineLoader(UpperAscii(process.FirstArgumentName()))) {
    return {};
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string name = UpperAscii(LastComponent(arguments[i]));
    if (!IsWineLoader(name)) return name;
  }
  return {};
}

bool IsKernelNameOf(const std::string& upperKernelName, const std::string& upperFileName) {
  if (upperKernelName == upperFileName) return true;
  return upperKernelName.size() == kKernelNameBytes &&
         upperFileName.compare(0, kKernelNameBytes, upperKernelName) == 0;
}

}  // namespace

bool IsProcessRunning(std::wstring_view name) {
  const std::string wanted = UpperAscii(WideToUtf8(name));
  return AnyRunningProcess([&wanted](ProcessView& process) {
    return UpperAscii(process.KernelName()).find(wanted) != std::string::npos ||
           UpperAscii(process.FirstArgumentName()).find(wanted) != std::string::npos;
  });
}

bool IsProgramRunning(std::span<const std::wstring_view> fileNames) {
  std::vector<std::string> wanted;
  for (const std::wstring_view name : fileNames) wanted.push_back(UpperAscii(WideToUtf8(name)));
  return AnyRunningProcess([&wanted](ProcessView& process) {
    const std::string kernelName = UpperAscii(process.KernelName());
    const std::string firstArgument = UpperAscii(process.FirstArgumentName());
    const std::string wineProgram = ProgramRunByWine(process);
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
      return IsKernelNameOf(kernelName, name) || firstArgument == name || wineProgram == name;
    });
  });
}

std::optional<ProcessIdentity> FindProcess(int pid) {
  if (pid <= 0) return std::nullopt;
  const auto stat = ReadStat(fs::path("/proc") / std::to_string(pid));
  if (!stat || HasEnded(stat->state)) return std::nullopt;
  return ProcessIdentity{pid, stat->startTime};
}

bool IsStillRunning(const ProcessIdentity& process) {
  const auto now = FindProcess(process.pid);
  return now && now->startTime == process.startTime;
}

}  // namespace platform
