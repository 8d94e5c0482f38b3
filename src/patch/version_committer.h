#pragma once
// Puts each applied archive's version in place once the archive's files are on the disk. The
// sync that makes them durable takes about as long as unpacking a large archive, so it runs on a
// helper thread while the next archive is unpacked. Versions are committed strictly in order and
// only after their own sync: "patch.id" lags the files by at most one archive, never runs ahead.
//
// One object is used by one thread. The destructor waits for the pending commit, so that
// whoever handles a failure or a cancellation reads the version that truly is on the disk.

#include <filesystem>
#include <optional>
#include <thread>

#include "platform/files.h"

class VersionCommitter {
 public:
  explicit VersionCommitter(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~VersionCommitter() { Wait(); }
  VersionCommitter(const VersionCommitter&) = delete;
  VersionCommitter& operator=(const VersionCommitter&) = delete;

  // Waits for the previous version, then syncs the file system of `folder` and commits `staged`
  // in the background (here, when no thread can be started). False, committing nothing, when
  // the previous one failed (or, without a thread, this one).
  [[nodiscard]] bool Commit(platform::StagedFile staged);

  // Waits for the pending commit; false when it or an earlier one failed.
  [[nodiscard]] bool Finish();

 private:
  void Wait();
  static bool SyncAndCommit(const std::filesystem::path& folder, platform::StagedFile& staged);

  const std::filesystem::path folder_;
  std::optional<platform::StagedFile> pending_;  // owned by the helper thread while it runs
  std::thread thread_;
  bool failed_ = false;  // written by the helper thread, read after joining it
};
