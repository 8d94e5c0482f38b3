#pragma once
// A private folder for named locks ($XDG_RUNTIME_DIR) for the life of the object, so that a test's
// programs do not meet the locks of other runs.

#include <cstdlib>
#include <filesystem>

namespace testing_support {

class ScopedRuntimeFolder {
 public:
  explicit ScopedRuntimeFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~ScopedRuntimeFolder() { ::unsetenv("XDG_RUNTIME_DIR"); }
  ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
  ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;
};

}  // namespace testing_support
