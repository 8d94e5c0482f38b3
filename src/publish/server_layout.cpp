/*
 * Turns the publish tool's options and the patcher's settings text into the two server folders
 * under the web root, and builds the relative names of a version's archive and index.
 * ResolveServerLayout takes each folder's sub-address from the explicit argument first, then from
 * SUB_ADDRESS in the parsed settings, and then from the default. SubFolder then turns the chosen
 * sub-address into a relative path.
 */
#include "publish/server_layout.h"

#include <algorithm>

#include "common/settings_catalogue.h"
#include "config/xini.h"
#include "platform/text_codec.h"
#include "publish/publish_error.h"

namespace publish {
namespace {

// The sub-address as a folder below the web root; servers are addressed with or without the
// slashes around it ("/kv/" and "kv" name the same folder).
std::filesystem::path SubFolder(std::string text, std::string_view what) {
  while (!text.empty() && text.front() == '/') text.erase(text.begin());
  while (!text.empty() && text.back() == '/') text.pop_back();
  const std::filesystem::path path(text);
  // Every component is checked, not only the first, so "kv/../../etc" is refused at its second
  // part.
  for (const auto& part : path) {
    if (part == "..") {
      throw PublishError(kExitUsage,
                         "the " + std::string(what) + " \"" + text + "\" leaves the web root");
    }
  }
  return path;
}

std::optional<std::string> SubAddress(const XIni& ini, std::wstring_view section) {
  // An empty SUB_ADDRESS counts as absent, so the caller falls back to the default rather than to
  // the web root itself.
  const std::wstring value = ini.GetString(section, settings::kSubAddressKey, L"");
  if (value.empty()) return std::nullopt;
  return platform::WideToUtf8(value);
}

}  // namespace

std::string TrimmedIdText(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  // Trailing blanks go first, then leading ones, so " 1.0.2\r\n" becomes "1.0.2".
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  return text;
}

std::string ArchivePath(PatchVersion version) {
  return VersionText(version) + "/" + platform::WideToUtf8(settings::kGameDataArchive);
}

std::string IndexPath(PatchVersion version) {
  return VersionText(version) + "/GameData.index.json";
}

ServerLayout ResolveServerLayout(const std::filesystem::path& webRoot,
                                 const std::optional<std::string>& checkPath,
                                 const std::optional<std::string>& patchPath,
                                 const std::optional<std::string>& settings) {
  std::optional<std::string> check = checkPath;
  std::optional<std::string> patch = patchPath;
  if (settings) {
    XIni ini;
    ini.LoadFromMemory(*settings);
    // An explicit path wins, and the settings text is consulted only for a path that was not
    // given; the check path is resolved first, so its error is the one thrown when both are bad.
    if (!check) check = SubAddress(ini, settings::kCheckSection);
    if (!patch) patch = SubAddress(ini, settings::kServerSection);
  }
  return {webRoot / SubFolder(check.value_or(std::string(kDefaultCheckPath)), "check path"),
          webRoot / SubFolder(patch.value_or(std::string(kDefaultPatchPath)), "patch path")};
}

}  // namespace publish
