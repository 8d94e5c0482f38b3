#include "patch/patch_thread.h"

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "common/messages/message_table.h"
#include "common/product_constants.h"
#include "common/status_line.h"
#include "common/ui_host.h"
#include "patch/asset_patch.h"
#include "patch/ftp_mgr.h"
#include "patch/identity_files.h"
#include "patch/member_update.h"
#include "patch/patch_session.h"
#include "patch/release/release_check.h"
#include "patch/self_update.h"
#include "patch/server_binding.h"
#include "patch/version_checks.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

void ShowMessage(PatchSession& app, int messageId) {
  app.host().ShowMessageBox(GetMessageText(messageId), app.gameName, mb::kOk, true);
}

bool AskToUpdate(PatchSession& app) {
  return app.host().ShowMessageBox(GetMessageText(38), L"Notice", mb::kYesNo | mb::kIconQuestion,
                                   true) == mb::kAnswerYes;
}

// Messages with which a failing step names what failed on the status line ("Failed to Download",
// "Data Loading is failed", "Failed to read ini file", "Failed to initialize Manager", "CRC
// Information is broken", "Cannot find the relevant folder for the program").
bool IsFailureText(int messageId) {
  return messageId == 13 || messageId == 19 || (messageId >= 26 && messageId <= 29);
}

// The failure's box, and its message with the reason on the status line. A step that recorded
// no reason left its own failure text there ("Failed to Download "Patcher""): that is the reason.
void ShowFailure(PatchSession& app, int messageId) {
  std::wstring cause = app.failureCause();
  if (cause.empty() && IsFailureText(app.statusMessageId())) {
    cause = ComposeStatusText(app.statusFormat(), app.statusMessageId());
    app.SetFailureCause(cause);
  }
  app.SetStatus(cause.empty() ? L"" : L"%s: " + platform::EscapePercent(cause), messageId);
  ShowMessage(app, messageId);
}

void Delete(std::wstring_view name) {
  platform::RemoveFile(platform::ResolvePath(name));
}

// The version check and, when the server is newer and the player agrees, the update.
void AssetPatchCheck(PatchSession& app) {
  if (!AssetPatchCoreUtil::OriginalPatchMinIDCheck(app)) throw eThrowType::kVersionTooOld;
  if (AssetPatchCoreUtil::OriginalPatchIDCheck(app)) {
    if (AskToUpdate(app)) {
      ConnectServer(app);
      AssetPatch(app).Do();
      return;
    }
    app.updatePending = true;
  }
  app.SetStatusId(9);
  app.stepFraction = 1.0f;
  app.totalFraction = 1.0f;
}

// The update sequence; every way it ends is an eThrowType.
[[noreturn]] void RunSequence(PatchSession& app) {
  CheckSignedRelease(app);
  if (PatcherConfigCheck(app)) {
    app.ReloadConnectionSettings();
  }
  PatcherCheck(app);
  if (!platform::FileExists(identity::kInstalled)) throw eThrowType::kPatchIdMissing;
  if (!app.skipAssetCheck) {
    app.updatePending = false;
    AssetPatchCheck(app);
  } else if (app.repairRequested.exchange(false) && RepairGameFiles(app)) {
    // The files of the installed version are whole again; whether a newer version waits is
    // still to be asked, so the game stays gated as it was.
    throw eThrowType::kDone;
  }
  if (app.updatePending) throw eThrowType::kCancelled;
  throw eThrowType::kDone;
}

// Turns the outcome into clean-up and messages; true when a recovery run is to follow.
bool HandleOutcome(PatchSession& app, eThrowType outcome) {
  app.infoManager->Reset();
  app.dataManager->Reset();
  switch (outcome) {
    case eThrowType::kDone:
      Delete(identity::kOldestPatchable);
      // Without a server identity (a run that skipped the check) the installed one stays:
      // deleting it would leave a game that can never be patched again.
      AdoptServerVersion();
      if (RefreshVersionLabel(app)) ShowMessage(app, 24);
      app.SetStatus(L"", 24);
      if (app.exitAfterPatch) app.host().EndProcess(0);
      return false;
    case eThrowType::kFailed:
    case eThrowType::kNoConnection:
    case eThrowType::kVersionMissing:
      app.updatePending = true;
      Delete(identity::kOldestPatchableOnFailure);
      Delete(identity::kServerVersion);
      Delete(identity::kPatchTemp);
      if (outcome == eThrowType::kVersionMissing) {
        ShowMessage(app, 42);
        app.updatePending = false;
        app.recoveringBrokenChain = true;
        return true;
      }
      ShowFailure(app, outcome == eThrowType::kNoConnection ? 33 : app.releaseRefused ? 63 : 36);
      return false;
    case eThrowType::kCancelled:
      if (app.skipAssetCheck) {
        app.skipAssetCheck = false;
      } else {
        app.updatePending = true;
      }
      app.cancelRequested = false;
      Delete(identity::kServerVersion);
      if (!app.closeRequested) ShowMessage(app, 37);
      return false;
    case eThrowType::kPatchIdMissing:
      ShowMessage(app, 50);
      app.updatePending = false;
      app.host().EndProcess(0);
      return false;
    case eThrowType::kOlderRelease:
      // Up to date with what was accepted before: Start goes on; the reason is on the status line.
      app.updatePending = false;
      Delete(identity::kServerVersion);
      app.SetStatus(platform::EscapePercent(app.failureCause()), 0);
      return false;
    case eThrowType::kVersionTooOld:
      Delete(identity::kOldestPatchableOnFailure);
      ShowMessage(app, 52);
      app.host().OpenUrl(std::string(product::kFullClientPage));
      app.updatePending = false;
      app.host().EndProcess(0);
      return false;
  }
  return false;  // values beyond the known ones are reported without a message
}

}  // namespace

void RunPatchThread(PatchSession& app) {
  app.patchThreadState = 1;
  const bool afterBrokenChain = app.recoveringBrokenChain.exchange(false);
  if (!afterBrokenChain) app.SetFailureCause(L"");
  app.releaseRefused = false;
  eThrowType outcome = eThrowType::kDone;
  try {
    RunSequence(app);
  } catch (eThrowType thrown) {
    outcome = thrown;
  }
  // The recovery run after a broken chain leaves the game as it was: not up to date. The next
  // run checks the version again.
  if (afterBrokenChain && outcome == eThrowType::kDone) {
    LogPrint("[%s]-[%d] throw failed\n", "RunPatchThread", __LINE__);
    app.skipAssetCheck = false;
    outcome = eThrowType::kFailed;
  }
  app.repairRequested = false;  // a run that ended before its repair does not pass it on
  app.lastOutcome = static_cast<int>(outcome);
  const bool recover = HandleOutcome(app, outcome);
  app.patchThreadState = 0;
  if (recover) app.host().RequestRecovery();
}
