#include "platform/process_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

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

std::string KernelName(const fs::path& processFolder) {
  std::string comm = ReadHead(processFolder / "comm", 64);
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// The last component of the command line's first argument; kernel threads have none.
std::string FirstArgumentName(const fs::path& processFolder) {
  std::string cmdline = ReadHead(processFolder / "cmdline", 4096);
  cmdline.resize(std::min(cmdline.size(), cmdline.find('\0')));
  const size_t slash = cmdline.find_last_of("/\\");
  return slash == std::string::npos ? cmdline : cmdline.substr(slash + 1);
}

bool IsProcessFolder(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsProcessRunning(std::wstring_view name) {
  const std::string wanted = UpperAscii(WideToUtf8(name));
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsProcessFolder(*it)) continue;
    const std::string kernelName = KernelName(it->path());
    // A process that ended since the folder was listed has neither name left.
    if (kernelName.empty()) continue;
    if (UpperAscii(kernelName).find(wanted) != std::string::npos ||
        UpperAscii(FirstArgumentName(it->path())).find(wanted) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
