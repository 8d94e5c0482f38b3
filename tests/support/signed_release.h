#pragma once
// Signing what a test server folder publishes (see demo_release.h): "kv/release.json" and
// "kv/release.sig" covering the identity files, every version archive on the patch server from
// "start.id" to "patch.id", and "Patcher.exe", "PatcherConfig.ini" and "delete.txt" when present.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

struct SigningOptions {
  std::uint64_t serial = 1;
  std::chrono::seconds lifetime = std::chrono::hours(24);  // negative: already expired
};

void SignServedRelease(const std::filesystem::path& serverRoot, const std::string& privatePem,
                       const SigningOptions& options = {});

}  // namespace testing_support
