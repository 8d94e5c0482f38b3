#pragma once
// Where a release lies under the web root: the check folder (the ids, the patcher, the settings,
// the deletion list, the manifest and its signature) and the patch folder (one "X.Y.Z/
// GameData.zip" per version), as the patcher's settings name them with SUB_ADDRESS.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "patch/patch_version.h"

namespace publish {

namespace server_file {
inline constexpr std::string_view kNewestVersion = "patch.id";
inline constexpr std::string_view kOldestVersion = "start.id";
inline constexpr std::string_view kPatcherDigest = "patcher.id";
inline constexpr std::string_view kPatcher = "Patcher.exe";
inline constexpr std::string_view kSettings = "patcherconfig.bin";
inline constexpr std::string_view kDeleteList = "delete.txt";
}  // namespace server_file

inline constexpr std::string_view kDefaultCheckPath = "kv";
inline constexpr std::string_view kDefaultPatchPath = "patch";

// The text of an id file ("patcher.id") without the blanks and line ends around it.
std::string TrimmedIdText(std::string text);

// The archive of `version`, relative to the patch folder: "1.0.2/GameData.zip".
std::string ArchivePath(PatchVersion version);
// Its index: "1.0.2/GameData.index.json".
std::string IndexPath(PatchVersion version);

struct ServerLayout {
  std::filesystem::path checkFolder;
  std::filesystem::path patchFolder;

  std::filesystem::path CheckFile(std::string_view name) const { return checkFolder / name; }
  std::filesystem::path Archive(PatchVersion version) const {
    return patchFolder / ArchivePath(version);
  }
  std::filesystem::path Index(PatchVersion version) const {
    return patchFolder / IndexPath(version);
  }
};

// The folders below `webRoot`: `checkPath` and `patchPath` when given, else the SUB_ADDRESS of
// CHECK_INFO and SERVER_INFO in the plain settings text `settings` when given, else "kv" and
// "patch". Throws PublishError for a path that is absolute or climbs with "..".
ServerLayout ResolveServerLayout(const std::filesystem::path& webRoot,
                                 const std::optional<std::string>& checkPath,
                                 const std::optional<std::string>& patchPath,
                                 const std::optional<std::string>& settings = std::nullopt);

}  // namespace publish
