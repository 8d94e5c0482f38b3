/*
 * Runs one archive download at a time on an async task and hands its result to the patch thread
 * once. Start collects any earlier download through Wait before replacing it. Take answers only
 * for the version last started. Abort raises the manager's abort flag, waits, then clears it.
 */
#include "patch/archive_prefetch.h"

#include <exception>
#include <utility>

#include "common/log/throw_type.h"
#include "patch/ftp_mgr.h"

ArchivePrefetch::~ArchivePrefetch() {
  Abort();
}

void ArchivePrefetch::Start(PatchVersion version, const std::wstring& remoteName,
                            const std::filesystem::path& local, bool hash,
                            const DownloadBounds& bounds) {
  // Asking again for the version already started keeps the running or finished download.
  if (version_ == version) return;
  Wait();
  version_ = version;
  finished_.reset();
  cancelled_ = false;
  download_ = std::async(std::launch::async, [this, remoteName, local, hash, bounds] {
    Result result;
    result.received = manager_.GetFileAt(remoteName, local, true, /*background=*/true,
                                         hash ? &result.sha256 : nullptr, bounds);
    result.error = manager_.TakeBackgroundError();
    return result;
  });
}

std::optional<ArchivePrefetch::Result> ArchivePrefetch::Take(PatchVersion version) {
  if (version_ != version) return std::nullopt;
  Wait();
  version_.reset();
  if (cancelled_) throw eThrowType::kCancelled;
  // exchange leaves finished_ empty, and version_ was reset, so a second Take for the same version
  // returns nothing.
  return std::exchange(finished_, std::nullopt);
}

void ArchivePrefetch::Wait() {
  if (!download_.valid()) return;
  try {
    finished_ = download_.get();
  } catch (eThrowType) {
    cancelled_ = true;  // the partial file stays for the next run
  } catch (const std::exception& failure) {
    finished_ = Result{0, failure.what(), {}};
  }
}

void ArchivePrefetch::Abort() {
  if (!download_.valid()) return;
  manager_.abortRequested = true;
  Wait();
  manager_.abortRequested = false;
  version_.reset();
}
