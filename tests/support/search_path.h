#pragma once
// $PATH set to one folder for the life of the object, so that a test decides which helper
// programs (wine) the code under test finds.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class ScopedSearchPath {
 public:
  explicit ScopedSearchPath(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("PATH")) previous_ = old;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedSearchPath() {
    if (previous_) {
      ::setenv("PATH", previous_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedSearchPath(const ScopedSearchPath&) = delete;
  ScopedSearchPath& operator=(const ScopedSearchPath&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace testing_support
