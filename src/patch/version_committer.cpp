#include "patch/version_committer.h"

#include <system_error>
#include <utility>

bool VersionCommitter::SyncAndCommit(const std::filesystem::path& folder,
                                     platform::StagedFile& staged) {
  return platform::SyncFileSystem(folder) && staged.Commit();
}

bool VersionCommitter::Commit(platform::StagedFile staged) {
  Wait();
  if (failed_) return false;
  pending_.emplace(std::move(staged));
  try {
    thread_ = std::thread([this] { failed_ = !SyncAndCommit(folder_, *pending_); });
    return true;
  } catch (const std::system_error&) {
    failed_ = !SyncAndCommit(folder_, *pending_);
    pending_.reset();
    return !failed_;
  }
}

bool VersionCommitter::Finish() {
  Wait();
  return !failed_;
}

void VersionCommitter::Wait() {
  if (thread_.joinable()) thread_.join();
  // An uncommitted temporary file goes with it.
  pending_.reset();
}
