#pragma once
// Copying a published release (a web root) to another folder that serves it too, in the order a
// publication writes: the archives and their indexes first, then the rest of the patch folder and
// anything else outside the check folder, then the check folder's files, then "release.sig" and
// "release.json" last. Each file is copied under a hidden temporary name, and only once every
// copy is complete are they renamed into place in that order, so a web client of the mirror sees
// the old release or the new one, never a manifest that names a file not there yet.

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "publish/server_layout.h"

namespace publish {

struct MirrorRequest {
  std::filesystem::path source;  // the published web root
  std::filesystem::path target;  // created when missing
  std::filesystem::path publicKeys;
  std::optional<std::string> checkPath;  // default "kv"
  std::optional<std::string> patchPath;  // default "patch"
  std::time_t now = 0;
};

struct MirrorReport {
  std::size_t copied = 0;
  std::size_t unchanged = 0;  // identical in the target already, left as they are
};

// The files of `webRoot` to copy, relative to it, in the order they are renamed into place: no
// hidden file; within each turn sorted by path.
std::vector<std::filesystem::path> PublicationOrder(const std::filesystem::path& webRoot,
                                                    const ServerLayout& layout);

// Verifies the source as VerifyRelease does (its lines go to `out`), then copies it. Hidden files
// (a publication's temporary and pending files) are not copied; files the target holds beyond the
// source's are left alone. Throws PublishError: kExitUsage when both folders are one,
// kExitNoInput when the source is no folder, kExitDataError when the source does not verify
// or the target serves a release of a later serial (nothing is copied then), kExitBusy when a publication or mirror holds either folder,
// kExitCannotWrite when a copy or rename fails (the files renamed before it stay; nothing is
// half-written).
MirrorReport MirrorRelease(const MirrorRequest& request, std::ostream& out);

}  // namespace publish
