#pragma once
// Applying a downloaded version archive: every member of the zip file is extracted over the game
// folder (the working directory), replacing what is there, while the second progress bar, the
// unpacking rate and the status line follow.

#include <cstdint>
#include <filesystem>
#include <span>

class PatchSession;

enum class UnpackResult {
  kDone,
  kFailed,  // a damaged or refused archive, a failed write, a cancellation
  kNoRoom,  // the members do not fit on the disk; nothing was written
};

// Extracts every member of the archive file `archive` into
// the game folder, in archive order, reading through `buffer` (one buffer serves a whole run;
// 1 MiB is the size the pipeline uses).
//
// Before anything is written, every member name is checked in the form it takes as a path (after
// the conversion from the archive's 8-bit text): an absolute name, a drive letter, a ".."
// component, a NUL byte or a symbolic-link entry fails the whole archive with nothing written.
// So does a sum of unpacked sizes beyond the free space of the game folder's file system
// (kNoRoom). Every file is then made inside a folder opened beneath the game folder, so that not
// even a symbolic link planted in it leads a member out.
// Folders are created as needed (existing folders are matched without regard to letter case);
// an existing file is replaced even without write permission. `resourceFlag` is set (never
// cleared) when a member lies in a folder whose lower-cased path contains "res/".
//
// Publishes on `app`: the status line ("%s <member>" with message 12), stepFraction (bytes
// written / total unpacked size), prepareCurrentBytes and prepareRate (the unpacking speed in
// downloaded bytes, `downloadedBytes` being the archive's size). Returns kFailed when the archive
// cannot be read, a member fails its CRC check, a file cannot be written, or
// app.cancelRequested is set (looked at once per buffer); members written until then stay. Every
// failure but the cancellation leaves its reason in app.SetFailureCause.
[[nodiscard]] UnpackResult UnpackArchive(PatchSession& app, const std::filesystem::path& archive,
                                         std::uint64_t downloadedBytes, std::span<char> buffer,
                                         bool& resourceFlag);
