/*
 * Maps a member name to a file under the folder and reads it, refusing names that could leave the
 * folder.
 */
#include "ui/loose_resource_folder.h"

#include "platform/files.h"

namespace {

// Each segment between slashes or backslashes is checked, including the empty one after a trailing
// separator. "a/../b" is refused; "a/..b" is not.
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

std::optional<std::filesystem::path> LooseResourceFolder::MemberPath(std::string_view name) const {
  if (!StaysInside(name)) return std::nullopt;
  return platform::ResolvePath((folder_ / std::string(name)).string());
}

std::optional<std::string> LooseResourceFolder::LoadFile(std::string_view name) const {
  const auto path = MemberPath(name);
  if (!path) return std::nullopt;
  return platform::ReadFileBytes(*path, kMaxMemberBytes);
}
