// Applies version archives one after the other over the working directory with UnpackArchive,
// as the patch thread does: a 1 MiB buffer per unpacking worker. For the unpacking
// benchmark (bench/unpack_bench.sh), which times it against other unpackers.
//
// Usage: unpack_driver ARCHIVE...   exit 0 when every archive was applied

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/patch_process.h"
#include "common/ui_host.h"
#include "patch/unpack_archive.h"

namespace {

class SilentUiHost : public UiHost {
 public:
  int ShowMessageBox(const std::wstring&, const std::wstring&, unsigned, bool) override {
    return mb::kAnswerOk;
  }
  void RequestRecovery() override {}
  void Invalidate(bool) override {}
  void SetLocationButtonText(const std::wstring&) override {}
  void OpenUrl(const std::string&) override {}
  void EndProcess(int) override {}
};

constexpr size_t kWorkBufferBytes = size_t{1024} * 1024;

}  // namespace

int main(int argc, char** argv) {
  SilentUiHost host;
  CPatchProcess app(host);
  bool resourceFlag = false;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(argv[i], ec);
    if (ec ||
        UnpackArchive(app, argv[i], size, kWorkBufferBytes, resourceFlag) != UnpackResult::kDone) {
      std::fprintf(stderr, "unpack_driver: %s failed\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
