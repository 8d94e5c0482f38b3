/*
 * Keeps the state the pipeline and the window share. The status line, version label, failure
 * cause, patcher digest and verified release are read and written under textMutex_, and every
 * getter returns a copy. The progress setters store an atomic byte count and then recompute
 * totalFraction. The constructor builds both file-list managers, letting only the data manager
 * accept cached answers, and records the running executable.
 */
#include "patch/patch_session.h"

#include "common/status_line.h"
#include "patch/ftp_mgr.h"
#include "platform/files.h"
#include "platform/process.h"

PatchSession::PatchSession(UiHost& host)
    : infoManager(std::make_unique<CFTPMgr>(*this)),
      dataManager(std::make_unique<CFTPMgr>(*this, CacheUse::kAllowCached)),
      host_(host) {
  executable = platform::ExecutablePath();
}

PatchSession::~PatchSession() = default;

void PatchSession::SetStatus(std::wstring format, int messageId) {
  std::lock_guard lock(textMutex_);
  statusFormat_ = std::move(format);
  statusMessageId_ = messageId;
}

void PatchSession::SetStatusId(int messageId) {
  SetStatus(L"", messageId);
}

std::wstring PatchSession::statusFormat() const {
  std::lock_guard lock(textMutex_);
  return statusFormat_;
}

int PatchSession::statusMessageId() const {
  std::lock_guard lock(textMutex_);
  return statusMessageId_;
}

std::wstring PatchSession::StatusText() const {
  std::wstring format;
  int id = 0;
  std::wstring side;
  {
    std::lock_guard lock(textMutex_);
    format = statusFormat_;
    id = statusMessageId_;
    side = sideStatus_;
  }
  // The three fields are copied under the lock, so the line is composed from one snapshot and
  // formatting runs without holding textMutex_.
  const std::wstring text = ComposeStatusText(format, id);
  // A side line that carries the status further (the patch thread waiting for the archive the
  // side download is fetching) replaces it: each archive is named once.
  if (side.empty()) return text;
  // With text "Downloading A" and side "Downloading A 40%", only the side line shows; with side
  // "Fetching B", the line is "Downloading A  |  Fetching B".
  return side.starts_with(text) ? side : text + L"  |  " + side;
}

void PatchSession::SetSideStatus(std::wstring text) {
  std::lock_guard lock(textMutex_);
  sideStatus_ = std::move(text);
}

void PatchSession::SetVersionText(std::wstring text) {
  std::lock_guard lock(textMutex_);
  versionText_ = std::move(text);
}

std::wstring PatchSession::versionText() const {
  std::lock_guard lock(textMutex_);
  return versionText_;
}

void PatchSession::SetFailureCause(std::wstring cause) {
  std::lock_guard lock(textMutex_);
  failureCause_ = std::move(cause);
}

std::wstring PatchSession::failureCause() const {
  std::lock_guard lock(textMutex_);
  return failureCause_;
}

void PatchSession::SetPatcherDigest(std::string digest) {
  std::lock_guard lock(textMutex_);
  patcherDigest_ = std::move(digest);
}

std::string PatchSession::patcherDigest() const {
  std::lock_guard lock(textMutex_);
  return patcherDigest_;
}

void PatchSession::SetRelease(std::shared_ptr<const ReleaseManifest> release) {
  std::lock_guard lock(textMutex_);
  release_ = std::move(release);
}

std::shared_ptr<const ReleaseManifest> PatchSession::release() const {
  std::lock_guard lock(textMutex_);
  return release_;
}

void PatchSession::SetDownloadDoneBytes(std::uint64_t bytes) {
  downloadDoneBytes = bytes;
  RecomputeTotalFraction();
}

void PatchSession::SetDownloadCurrentBytes(std::uint64_t bytes) {
  downloadCurrentBytes = bytes;
  RecomputeTotalFraction();
}

ProgressFigures PatchSession::ProgressNow() const {
  return {totalBytes,           prepareDoneBytes, prepareCurrentBytes, downloadDoneBytes,
          downloadCurrentBytes, downloadRate,     prepareRate};
}

// totalFraction is (done + current) / total: 300 MB done plus 100 MB current of 800 MB gives 0.5.
// A zero total gives 0 instead of dividing by zero.
void PatchSession::RecomputeTotalFraction() {
  const std::uint64_t total = totalBytes;
  // The two counts are added as 64-bit integers before the division in double.
  const double done = static_cast<double>(downloadDoneBytes + downloadCurrentBytes);
  totalFraction = total == 0 ? 0.0f : static_cast<float>(done / static_cast<double>(total));
}

std::optional<std::uint64_t> PatchSession::GameFolderFreeSpace() const {
  // A set probe always wins; otherwise the free space of the current directory's file system is
  // read.
  return freeSpaceProbe ? freeSpaceProbe() : platform::FreeSpace(".");
}
