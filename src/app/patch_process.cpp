/*
 * Owns the patch thread's lifetime. A start is refused while patchThreadState is nonzero, and each
 * start parks the previous thread object for a later join. The destructor raises both stop flags,
 * joins, and only then writes the log.
 */
#include "app/patch_process.h"

#include "common/log/log.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_thread.h"
#include "platform/files.h"
#include "platform/named_mutex.h"

namespace {
constexpr std::wstring_view kPatchBlockFile = L"m_patch.id";
}

CPatchProcess::CPatchProcess(UiHost& host)
    : PatchSession(host), checkFileManager(std::make_unique<CFTPMgr>(*this)) {}

CPatchProcess::~CPatchProcess() {
  cancelRequested = true;
  closeRequested = true;
  WaitForPatchThread();
  WriteLogFile();
}

bool CPatchProcess::StartPatchThread() {
  // A file named m_patch.id in the working directory blocks normal patching; recovery ignores it.
  if (patchThreadState != 0 || platform::FileExists(kPatchBlockFile)) return false;
  return StartThread();
}

bool CPatchProcess::StartRecovery() {
  if (patchThreadState != 0) return false;
  skipAssetCheck = true;
  repairRequested = true;
  return StartThread();
}

bool CPatchProcess::StartThread() {
  // The thread parked at the previous start is joined first and the current one takes its place,
  // so at most two thread objects are held.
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

void CPatchProcess::ReloadConnectionSettings() {
  CheckConnectInit();
  ConnectInit();
  LoadRemoteSettings();
}
