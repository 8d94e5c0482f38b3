#pragma once
// The signed release manifest, "release.json": what an operator published, so that a patcher
// carrying the operator's public key can refuse anything else. It names the server's versions,
// the size and SHA-256 of every version archive, of the patcher executable, of the settings file
// and of the deletion list, a serial number that grows with every publication, and an expiry.
//
//   {"format": 1, "product": "Korvantis", "serial": 7,
//    "published": "2026-12-13T03:00:00Z", "expires": "2027-01-12T03:00:00Z",
//    "version": "1.0.3", "oldest": "1.0.1",
//    "archives": [{"version": "1.0.1", "path": "1.0.1/GameData.zip", "size": 1234,
//                  "sha256": "<64 hex>",
//                  "index": {"path": "1.0.1/GameData.index.json", "size": 567,
//                            "sha256": "<64 hex>"}}, ...],
//    "patcher": {"size": 5678, "sha256": "<64 hex>", "md5": "<32 hex>"},
//    "settings": {"name": "patcherconfig.bin", "size": 266, "sha256": "<64 hex>"},
//    "deleteList": {"size": 40, "sha256": "<64 hex>"}}
//
// "patcher", "settings" and "deleteList" are optional: without them the release publishes no
// such file; an archive's "index" too (archives published before indexes were made have none).
// The sizes of the settings and the deletion list are optional too (manifests written
// before they were recorded have none); a patcher then bounds those files by fixed limits. Archive
// paths are relative to the patch server's folder, with forward slashes.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_version.h"

inline constexpr int kReleaseFormat = 1;
// Far beyond a manifest of thousands of versions; a larger document is refused unread.
inline constexpr std::size_t kMaxReleaseManifestBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kReleaseManifestName = "release.json";
inline constexpr std::string_view kReleaseSignatureName = "release.sig";

// A file the manifest names by its path below the patch server's folder.
struct ReleaseFile {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;

  friend bool operator==(const ReleaseFile&, const ReleaseFile&) = default;
};

struct ReleaseArchive {
  PatchVersion version;
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
  std::optional<ReleaseFile> index;  // the archive's index of members (archive_index.h)
};

struct ReleasePatcher {
  std::uint64_t size = 0;
  std::string sha256;
  std::string md5;
};

struct ReleaseSettings {
  std::string name;
  std::string sha256;
  std::optional<std::uint64_t> size;
};

struct ReleaseManifest {
  std::string product;
  std::uint64_t serial = 0;
  std::time_t published = 0;
  std::time_t expires = 0;
  PatchVersion version;
  PatchVersion oldest;
  std::vector<ReleaseArchive> archives;  // in version order
  std::optional<ReleasePatcher> patcher;
  std::optional<ReleaseSettings> settings;
  std::optional<std::string> deleteListSha256;
  std::optional<std::uint64_t> deleteListSize;

  // The archive entry of `step`, or null.
  const ReleaseArchive* ArchiveOf(PatchVersion step) const;
};

// Parses a manifest strictly: every field of the right type, no unknown field, hex digests of
// the right length, versions in their canonical text form, archives in growing version order
// without repeats, times as "YYYY-MM-DDTHH:MM:SSZ". On failure, nothing, with the reason in
// `error`.
std::optional<ReleaseManifest> ParseReleaseManifest(std::string_view json, std::string& error);

// The manifest as the text that is signed; ParseReleaseManifest reads it back unchanged.
std::string SerializeReleaseManifest(const ReleaseManifest& manifest);

// "YYYY-MM-DDTHH:MM:SSZ" and back; nothing for any other text.
std::string FormatUtcTime(std::time_t time);
std::optional<std::time_t> ParseUtcTime(std::string_view text);

// A version in the form the identity files use, read strictly; nothing unless `text` is exactly
// VersionText of a version above 0.0.0.
std::optional<PatchVersion> ParseCanonicalVersion(std::string_view text);
