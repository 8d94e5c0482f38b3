#pragma once
// The signed release in the update pipeline. A patcher whose resources carry "release.pub" trusts
// only what the operator signed: every run begins by fetching "release.json" and "release.sig"
// from the check server and refuses to update when they do not verify, have expired, or are older
// than the release accepted before in this game folder; each file fetched afterwards must then
// match the manifest. Without keys the pipeline behaves as it always did.
//
// A refusal sets the session's failure cause and `releaseRefused`, and ends the run as a failed
// update: nothing is applied from what was refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_version.h"

class PatchSession;
class ResourceFiles;
struct ReleaseManifest;

namespace release {
// The member of the resource archive that holds the trusted public keys.
inline constexpr std::string_view kKeysMember = "release.pub";
// The game folder's record of the serials accepted, so that an older, replayed manifest is
// refused (see accepted_serials.h).
inline constexpr std::wstring_view kStateFile = L"release.state";
}  // namespace release

// The keys of "release.pub" in `resources`, when those travel with the executable (never from a
// loose folder in the game folder); see PatchSession::releaseKeys for the three outcomes.
std::optional<std::vector<std::string>> ReadReleaseKeys(const ResourceFiles& resources);

// With keys: fetches and verifies the release, records its serial, and keeps it in the session.
// Throws eThrowType::kNoConnection when the check server cannot be reached, refuses (see above)
// otherwise. Without keys: one log line.
void CheckSignedRelease(PatchSession& app);

// Ends the run as a refused release, with `cause` for the status line.
[[noreturn]] void RefuseRelease(PatchSession& app, const std::wstring& cause);

// Refuses when `fetched` (the check server's `file`) is not `expected`.
void RequireReleaseVersion(PatchSession& app, PatchVersion fetched, PatchVersion expected,
                           std::string_view file);
