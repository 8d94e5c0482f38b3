#pragma once
// What the fuzz targets share: a UI host that shows nothing and answers "no", a scratch folder of
// the process's own, quiet traces, and the way a broken promise ends a run.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/ui_host.h"
#include "platform/debug_output.h"

namespace fuzzing {

class QuietUiHost : public UiHost {
 public:
  int ShowMessageBox(const std::wstring&, const std::wstring&, unsigned, bool) override {
    return mb::kAnswerNo;
  }
  void RequestRecovery() override {}
  void Invalidate(bool) override {}
  void SetLocationButtonText(const std::wstring&) override {}
  void OpenUrl(const std::string&) override {}
  void EndProcess(int) override {}
};

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes (a run that crashes leaves it behind; its name starts with "korvantis-fuzz-").
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "korvantis-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes a scratch folder of the process's own the working directory, once.
inline void EnterScratchFolder() {
  static const ScratchFolder folder;
  std::filesystem::current_path(folder.path());
}

// The traces of every parser go to standard error; millions of runs would drown libFuzzer's own
// report in them.
inline void QuietTraces() {
  platform::SetDebugOutputEnabled(false);
}

// A broken promise is a crash to libFuzzer: it keeps the input as the reproducer.
inline void Require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// Removes everything inside `folder` but the folder itself.
inline void EmptyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace fuzzing
