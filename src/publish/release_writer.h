#pragma once
// Publishing one version: its archive from the difference of two game trees, the id files, the
// optional patcher, settings and deletion list, and a newly signed manifest of everything the
// server then holds.
//
// Files appear in an order that never lets a web client see a manifest naming a file that is not
// there yet: the archive, the patcher, the settings and the deletion list first; then
// "patcher.id", "start.id" and "patch.id"; then "release.sig" and "release.json" last. In the
// short window between the ids and the manifest (and between the signature and the manifest) a
// patcher may read new ids or a new signature beside the old manifest: it refuses that run, applies
// nothing, and succeeds on its next run.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "patch/patch_version.h"

namespace publish {

inline constexpr int kDefaultExpiryDays = 90;

// Packs of this size and more are where a few changed places cost most of a download.
inline constexpr std::uint64_t kDefaultBlockThreshold = 16ull << 20;

struct ReleaseRequest {
  std::filesystem::path webRoot;
  std::filesystem::path oldTree;
  std::filesystem::path newTree;
  PatchVersion version;
  std::filesystem::path privateKey;
  std::optional<PatchVersion> oldest;  // default: the server's "start.id", else `version`
  std::optional<std::filesystem::path> settings;    // plain PatcherConfig.ini, enciphered here
  std::optional<std::filesystem::path> patcher;     // the patcher executable
  std::optional<std::filesystem::path> deleteList;  // published as "delete.txt"
  int expiryDays = kDefaultExpiryDays;
  std::optional<std::string> checkPath;  // default: the settings' SUB_ADDRESS, else "kv"
  std::optional<std::string> patchPath;  // default: the settings' SUB_ADDRESS, else "patch"
  // The public keys that may have signed what the server holds; default: `privateKey`'s own.
  std::optional<std::filesystem::path> publicKeys;
  bool adopt = false;     // sign what a server without a signed manifest holds, as found
  bool forceKey = false;  // sign although the served patcher does not carry the key
  // Changed files of at least this many bytes also get a chunked copy beside the archive, when
  // the old tree's file holds much of them; none when empty.
  std::optional<std::uint64_t> blockThreshold = kDefaultBlockThreshold;
  std::time_t now = 0;
};

struct ReleaseReport {
  std::uint64_t serial = 0;
  std::filesystem::path archive;
  std::size_t archivedFiles = 0;
  std::size_t chunkedFiles = 0;  // files with a chunked copy
  // Files of the old tree that the new one lacks: the archive cannot remove them from a player's
  // game folder, a deletion list can.
  std::vector<std::string> deleted;
};

struct RefreshRequest {
  std::filesystem::path webRoot;
  std::filesystem::path privateKey;
  int expiryDays = kDefaultExpiryDays;
  std::optional<std::string> checkPath;             // default "kv"
  std::optional<std::string> patchPath;             // default "patch"
  std::optional<std::filesystem::path> publicKeys;  // as ReleaseRequest's
  bool forceKey = false;                            // as ReleaseRequest's
  std::time_t now = 0;
};

// Publishes `request.version`. First checks what the server holds against its last signed
// manifest (see served_release.h) and refuses, with nothing written, when anything differs, when
// the version is not above the last published one, the oldest version cannot be reached or an
// archive of the chain is missing, a tree or the key is unreadable, the patcher (given, or served
// and carried on) does not carry the signing key, or nothing changed between the trees. Only the
// new version's inputs are hashed; everything else is carried from what was signed. Throws
// PublishError when a write fails, with what was renamed before it left in place and a pending
// manifest beside it, so that running the same publication again finishes it.
ReleaseReport PublishRelease(const ReleaseRequest& request);

// Signs what the server holds again, with a new serial, publication time and expiry: before the
// manifest expires while no new version is due, and to move to a new key. Nothing is hashed into
// the new manifest: every entry comes from the signed one (or from a publication that stopped
// half-way, which this finishes). Throws PublishError, with nothing written, when there is no
// manifest yet, the server differs from it, an archive of its chain is missing, the key is
// unreadable, or the served patcher does not carry the key. The report names no archive.
ReleaseReport RefreshRelease(const RefreshRequest& request);

}  // namespace publish
