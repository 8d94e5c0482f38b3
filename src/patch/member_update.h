#pragma once
// Files of the release brought to their signed content with members fetched alone: the repair of
// a damaged game folder (the recovery run) and the catch-up of a player several versions behind.
// Everything fetched waits checked in the staging folder until all of it is there; then each file
// is renamed into its place beneath the game folder, the files reach the disk in one sync, and
// only then does "patch.id" change (for a catch-up). A cancelled or killed run finds its fetched
// files again, and the files it already put in place match and are not fetched again.

#include <optional>
#include <vector>

#include "patch/folder_check.h"
#include "patch/patch_version.h"

class PatchSession;

enum class MemberUpdateResult {
  kDone,
  kNoRanges,  // the server does not answer range requests; nothing was changed
};

// Fetches, checks and puts in place `files` (expected files the game folder lacks or holds
// otherwise) and, with `version`, sets "patch.id" to it once they are on the disk. With
// `wholeArchives`, a server that does not answer range requests serves the members from whole
// archives instead (downloaded, checked against their signed SHA-256 and read member by member);
// without, that is kNoRanges. Sets `resourceFlag` when a file lies in the skin's resources.
// Throws eThrowType as the update does.
MemberUpdateResult UpdateFilesByMembers(PatchSession& app, const std::vector<ExpectedFile>& files,
                                        std::optional<PatchVersion> version, bool wholeArchives,
                                        bool& resourceFlag);

// The recovery run's repair: with release keys and a verified release whose archives up to the
// installed version all have indexes, every file they wrote that is missing or damaged is fetched
// alone and replaced; files they did not write are never touched. False, having done nothing,
// when there are no keys or indexes (the recovery run is then what it always was).
bool RepairGameFiles(PatchSession& app);
