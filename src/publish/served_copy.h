#pragma once
// A release as a patcher sees it over HTTP: the check folder's files, then every archive and index
// its manifest names, copied from a web server, mirror or cache into a local folder laid out as
// the web root, so that `verify` can check what players are really served. Each answer is bounded
// (the manifest's sizes, fixed limits for the small documents) and its Cache-Control is kept.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace publish {

struct ServedCopy {
  // The Cache-Control of each check folder's file that was served, by its name.
  std::map<std::string, std::string> checkFolderCaching;
};

// Copies the release served at `url` (the web root's address) into the empty folder `into`.
// Throws PublishError (kExitVerificationFailed) for an answer that is not a file (a missing
// manifest, signature or id, an archive the manifest names) or exceeds its bound, and when the
// manifest cannot be read.
ServedCopy CopyServedRelease(const std::string& url, const std::filesystem::path& into,
                             const std::optional<std::string>& checkPath,
                             const std::optional<std::string>& patchPath);

// A fault for a check folder's file that caches may keep (no "no-cache", "no-store" or
// "max-age=0"), or nothing.
std::optional<std::string> CachingFault(const std::string& name, const std::string& cacheControl);

}  // namespace publish
