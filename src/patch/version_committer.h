#pragma once
// Puts each applied archive's version in place once the archive's files are on the disk. The
// sync that makes them durable takes about as long as unpacking a large archive, so it runs on a
// helper thread while the next archive is unpacked. Versions are committed strictly in order and
// only after their own sync: "patch.id" lags the files by at most one archive, never runs ahead.
//
// One object is used by one thread. The destructor waits for the pending commit, so that
// whoever handles a failure or a cancellation reads the version that truly is on the disk.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"

class VersionCommitter {
 public:
  // Made before the first file it is to vouch for is written: its syncs report every write-back
  // error from then on.
  explicit VersionCommitter(const std::filesystem::path& folder) : sync_(folder) {}
  ~VersionCommitter() { Wait(); }
  VersionCommitter(const VersionCommitter&) = delete;
  VersionCommitter& operator=(const VersionCommitter&) = delete;

  // Waits for the previous version, then syncs the file system of `folder` and commits `staged`
  // in the background (here, when no thread can be started). False, committing nothing, when
  // the previous one failed (or, without a thread, this one).
  [[nodiscard]] bool Commit(platform::StagedFile staged);

  // Waits for the pending commit; false when it or an earlier one failed.
  [[nodiscard]] bool Finish();

  // Set as soon as a commit has failed, for work that is to stop then without waiting.
  const std::atomic<bool>& failed() const { return failed_; }
  // Why the first failed commit failed; to be read once Commit or Finish returned false.
  const std::string& error() const { return error_; }

 private:
  void Wait();
  void SyncAndCommit();

  platform::FileSystemSync sync_;
  std::optional<platform::StagedFile> pending_;  // owned by the helper thread while it runs
  std::thread thread_;
  std::string error_;  // written by the helper thread before it sets failed_, read after joining
  std::atomic<bool> failed_{false};
};
