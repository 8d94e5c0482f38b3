#include "ui/loose_resource_folder.h"

#include "platform/files.h"

namespace {

constexpr std::uintmax_t kMaxMemberBytes = std::uintmax_t{64} * 1024 * 1024;

bool StaysInside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> LooseResourceFolder::LoadFile(std::string_view name) const {
  if (!StaysInside(name)) return std::nullopt;
  return platform::ReadFileBytes(platform::ResolvePath((folder_ / std::string(name)).string()),
                                 kMaxMemberBytes);
}
