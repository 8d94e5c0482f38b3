#include "app/patch_process.h"

#include "common/log/log.h"
#include "common/status_line.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_thread.h"
#include "platform/files.h"
#include "platform/named_mutex.h"

namespace {
constexpr std::wstring_view kPatchBlockFile = L"m_patch.id";
}

CPatchProcess::CPatchProcess(UiHost& host)
    : infoManager(std::make_unique<CFTPMgr>(*this)),
      dataManager(std::make_unique<CFTPMgr>(*this)),
      checkFileManager(std::make_unique<CFTPMgr>(*this)),
      host_(host) {}

CPatchProcess::~CPatchProcess() {
  cancelRequested = true;
  closeRequested = true;
  WaitForPatchThread();
  WriteLogFile();
}

bool CPatchProcess::StartPatchThread() {
  if (patchThreadState != 0 || platform::FileExists(kPatchBlockFile)) return false;
  return StartThread();
}

bool CPatchProcess::StartRecovery() {
  if (patchThreadState != 0) return false;
  skipAssetCheck = true;
  return StartThread();
}

bool CPatchProcess::StartThread() {
  if (retiredThread_.joinable()) retiredThread_.join();
  retiredThread_ = std::move(patchThread_);
  // Marked busy before the thread runs, so that a second start request in between is refused.
  patchThreadState = 1;
  patchThread_ = std::thread([this] { RunPatchThread(*this); });
  return true;
}

void CPatchProcess::WaitForPatchThread() {
  if (patchThread_.joinable()) patchThread_.join();
  if (retiredThread_.joinable()) retiredThread_.join();
}

void CPatchProcess::SetStatus(std::wstring format, int messageId) {
  std::lock_guard lock(textMutex_);
  statusFormat_ = std::move(format);
  statusMessageId_ = messageId;
}

void CPatchProcess::SetStatusId(int messageId) {
  SetStatus(L"", messageId);
}

std::wstring CPatchProcess::statusFormat() const {
  std::lock_guard lock(textMutex_);
  return statusFormat_;
}

int CPatchProcess::statusMessageId() const {
  std::lock_guard lock(textMutex_);
  return statusMessageId_;
}

std::wstring CPatchProcess::StatusText() const {
  std::wstring format;
  int id = 0;
  {
    std::lock_guard lock(textMutex_);
    format = statusFormat_;
    id = statusMessageId_;
  }
  return ComposeStatusText(format, id);
}

void CPatchProcess::SetVersionText(std::wstring text) {
  std::lock_guard lock(textMutex_);
  versionText_ = std::move(text);
}

std::wstring CPatchProcess::versionText() const {
  std::lock_guard lock(textMutex_);
  return versionText_;
}

void CPatchProcess::SetFailureCause(std::wstring cause) {
  std::lock_guard lock(textMutex_);
  failureCause_ = std::move(cause);
}

std::wstring CPatchProcess::failureCause() const {
  std::lock_guard lock(textMutex_);
  return failureCause_;
}

void CPatchProcess::SetPatcherDigest(std::string digest) {
  std::lock_guard lock(textMutex_);
  patcherDigest_ = std::move(digest);
}

std::string CPatchProcess::patcherDigest() const {
  std::lock_guard lock(textMutex_);
  return patcherDigest_;
}

void CPatchProcess::SetDownloadDoneBytes(std::uint64_t bytes) {
  downloadDoneBytes = bytes;
  RecomputeTotalFraction();
}

void CPatchProcess::SetDownloadCurrentBytes(std::uint64_t bytes) {
  downloadCurrentBytes = bytes;
  RecomputeTotalFraction();
}

ProgressFigures CPatchProcess::ProgressNow() const {
  return {totalBytes,           prepareDoneBytes, prepareCurrentBytes, downloadDoneBytes,
          downloadCurrentBytes, downloadRate,     prepareRate};
}

void CPatchProcess::RecomputeTotalFraction() {
  const std::uint64_t total = totalBytes;
  const double done = static_cast<double>(downloadDoneBytes + downloadCurrentBytes);
  totalFraction = total == 0 ? 0.0f : static_cast<float>(done / static_cast<double>(total));
}
