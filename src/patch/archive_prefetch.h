#pragma once
// The next version archive, downloaded on a thread of its own while the patch thread unpacks the
// one before it. At most one download runs ahead, so that a long chain never fills the disk with
// archives waiting to be applied. The download goes through the data manager as any other (a
// partial "r_" file, resumed next time); the manager is used by one thread at a time: the patch
// thread waits for the download before it asks the manager for anything.

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "patch/ftp_mgr.h"
#include "patch/patch_version.h"

class CFTPMgr;

class ArchivePrefetch {
 public:
  explicit ArchivePrefetch(CFTPMgr& manager) : manager_(manager) {}
  // Ends a download still running (its partial file stays) and waits for it.
  ~ArchivePrefetch();
  ArchivePrefetch(const ArchivePrefetch&) = delete;
  ArchivePrefetch& operator=(const ArchivePrefetch&) = delete;

  // Starts downloading `remoteName` to `local` unless a download for `version` was started
  // already; with `hash`, the file's SHA-256 is computed as it arrives.
  void Start(PatchVersion version, const std::wstring& remoteName,
             const std::filesystem::path& local, bool hash, const DownloadBounds& bounds = {});

  // What the download for `version` received (0: it failed; see error), after waiting for it;
  // nothing when none was started for it. Rethrows a cancellation. Taken once.
  struct Result {
    std::uint64_t received = 0;
    std::string error;   // the failure's text, shown by the taker
    std::string sha256;  // of the complete file, when it was asked for
  };
  std::optional<Result> Take(PatchVersion version);

  // Waits until no download runs, so that the manager is free. A download for another version
  // than the one asked for next stays available to Take.
  void Wait();

  // Ends the download in progress as a cancellation would, and waits for it.
  void Abort();

 private:
  CFTPMgr& manager_;
  std::optional<PatchVersion> version_;
  std::future<Result> download_;
  std::optional<Result> finished_;  // a download waited for but not yet taken
  bool cancelled_ = false;          // the waited-for download was cancelled
};
