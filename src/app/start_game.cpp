// The Start button: the clean-up, the login and the game start, after which the patcher ends.

#include "app/patch_process.h"
#include "common/log/log.h"
#include "common/messages/message_table.h"
#include "common/ui_host.h"
#include "config/user_info.h"
#include "launch/game_start.h"
#include "launch/pre_start.h"
#include "platform/text_codec.h"

namespace {

// Message boxes of the Start flow show the game name as caption and only an OK button.
void ShowMessage(CPatchProcess& app, int message) {
  app.host().ShowMessageBox(GetMessageText(message), app.gameName, mb::kOk, true);
}

}  // namespace

void CPatchProcess::PreStartGame() {
  ApplyServerDeleteList(*this, *checkFileManager);
}

StartOutcome CPatchProcess::StartAction(const std::wstring& account, const std::wstring& password) {
  // Refused while the patch thread is busy. Otherwise the deletion list is applied before the
  // login, so it runs even when the login then fails.
  if (patchThreadState != 0) return StartOutcome::kBusy;
  PreStartGame();
  return StartGame(account, password);
}

StartOutcome CPatchProcess::StartGame(const std::wstring& account, const std::wstring& password) {
  // A pending update sends the player back to patching instead of logging in.
  if (updatePending) {
    StartPatchThread();
    return StartOutcome::kPatchRestarted;
  }
  if (const auto message = CheckLoginInput(account, password)) {
    ShowMessage(*this, *message);
    return StartOutcome::kInputRefused;
  }
  LoginReply reply;
  const LoginResult result = Login(account, password, reply);
  if (result != LoginResult::kSuccess) {
    ShowMessage(*this, LoginResultMessage(result));
    return StartOutcome::kLoginFailed;
  }
  // Without a settings object, the default nation is passed to the game.
  const int nation = config ? config->nation : CConfigXml::kNationDefault;
  const std::wstring parameters = GameParameters(reply, connection.gateAddress, nation);
  const std::wstring_view game = GameExecutableName(connection.gateAddress);
  // The account name is saved before the launch, whatever its outcome.
  SaveUserName(account, rememberId);
  // Parameters longer than kMaxGameParameters are never passed to LaunchGame and count as a failed
  // launch.
  const bool launched = parameters.size() <= kMaxGameParameters && LaunchGame(game, parameters);
  LogPrint("[%s] %s %s\n", "CPatchProcess::StartGame", platform::WideToUtf8(game).c_str(),
           launched ? "started" : "failed");
  if (!launched) ShowMessage(*this, 41);
  // The host is asked to end the process after every launch attempt, including a failed one after
  // message 41.
  host().EndProcess(0);
  return launched ? StartOutcome::kLaunched : StartOutcome::kLaunchFailed;
}
