/*
 * Syncs the game folder and commits each staged version file on a helper thread. Every Commit
 * first joins the previous one, so once any commit fails, no later version is committed.
 */
#include "patch/version_committer.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

void VersionCommitter::SyncAndCommit() {
  if (!sync_.Sync()) {
    error_ = std::string("cannot flush the game folder to the disk: ") + std::strerror(errno);
  } else if (!pending_->Commit()) {
    error_ = std::string("cannot replace \"patch.id\": ") + std::strerror(errno);
  } else {
    return;
  }
  failed_ = true;
}

bool VersionCommitter::Commit(platform::StagedFile staged) {
  Wait();
  if (failed_) return false;
  pending_.emplace(std::move(staged));
  try {
    thread_ = std::thread([this] { SyncAndCommit(); });
    return true;
  } catch (const std::system_error&) {
    // No thread could start, so the work runs here and the staged file is dropped at once.
    SyncAndCommit();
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
