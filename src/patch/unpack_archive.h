#pragma once
// Applying a downloaded version archive: every member of the zip file is extracted over the game
// folder (the working directory), replacing what is there, while the second progress bar, the
// unpacking rate and the status line follow.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

class PatchSession;

enum class UnpackResult {
  kDone,
  kFailed,  // a damaged or refused archive, a failed write, a cancellation
  kNoRoom,  // the members do not fit on the disk (nothing was written), or it filled up
};

// Extracts every member of the archive file `archive` into the game folder (the working
// directory). Members are independent: they are inflated and written on two worker threads per
// core (at most 8; an archive under 4 MiB unpacked is done on the calling thread), each with its
// own handle on the archive and a read buffer of `bufferSize` bytes (the pipeline uses 1 MiB);
// members of 1 MiB and more first, largest first, then the smaller ones in archive order. A name
// met twice is written once, with the archive's last member of that name.
//
// Before anything is written, every member name is checked in the form it takes as a path (after
// the conversion from the archive's 8-bit text): an absolute name, a drive letter, a ".."
// component, a NUL byte or a symbolic-link entry fails the whole archive with nothing written.
// So does a growth beyond the free space of the game folder's file system (kNoRoom): the sum of
// the members' unpacked sizes, less the room each file they replace gives back (it is unlinked
// before its successor is written). Then every folder is created (existing folders are matched
// without regard to letter case) beneath the game folder, so that not even a symbolic link planted
// in it leads a member out, and the files are made inside them; an existing file is replaced even
// without write permission. `resourceFlag` is set (never cleared) when a member lies in a folder
// whose lower-cased path contains "res/".
//
// Publishes on `app`: the status line ("%s <member>" with message 12, the member a worker last
// began), stepFraction (bytes written / total unpacked size), prepareCurrentBytes and prepareRate
// (the unpacking speed in downloaded bytes, `downloadedBytes` being the archive's size). Returns
// kFailed when the archive cannot be read, a member fails its CRC or size check, a file cannot be
// written, or app.cancelRequested is set (each worker looks once per buffer); any member's
// failure stops the other workers at their next buffer, and what was written until then stays.
// A file that cannot be written because the disk or the quota is full returns kNoRoom instead:
// the archive is sound. Every failure but the cancellation leaves its reason in
// app.SetFailureCause.
//
// `stop`, when given, ends the unpacking as a cancellation does once it is set. `beforeWriting`,
// when given, is called on the calling thread once the archive was found to fit, before its first
// file is written, with the bytes its files will add to the disk.
[[nodiscard]] UnpackResult UnpackArchive(
    PatchSession& app, const std::filesystem::path& archive, std::uint64_t downloadedBytes,
    std::size_t bufferSize, bool& resourceFlag, const std::atomic<bool>* stop = nullptr,
    const std::function<void(std::uint64_t room)>& beforeWriting = {});
