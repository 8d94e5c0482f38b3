#pragma once
// Checking a published release as a patcher would, before players do: the manifest's signature
// and expiry, every file it names, the ids beside it, and the chain of archives.

#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace publish {

struct VerifyRequest {
  std::filesystem::path webRoot;
  // Instead of `webRoot`: the address the release is served at, checked over HTTP as a patcher
  // sees it, with the caching of the check folder's files.
  std::optional<std::string> url;
  std::filesystem::path publicKeys;      // "release.pub": any of its keys may have signed
  std::optional<std::string> checkPath;  // default "kv"
  std::optional<std::string> patchPath;  // default "patch"
  std::time_t now = 0;
};

// Writes one line to `out` for each thing found right. Throws PublishError naming the first fault
// (exit code kExitVerificationFailed), or for an unreadable key file.
void VerifyRelease(const VerifyRequest& request, std::ostream& out);

}  // namespace publish
