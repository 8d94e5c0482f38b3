#include "app/window/start_action.h"

#include "app/messages/message_table.h"
#include "app/patch_process.h"
#include "app/ui_host.h"
#include "launch/login.h"

void RunStartAction(CPatchProcess& app, const std::wstring& account, const std::wstring& password) {
  if (app.updatePending) {
    app.StartPatchThread();
    return;
  }
  if (const auto refused = CheckLoginInput(account, password)) {
    app.host().ShowMessageBox(GetMessageText(*refused), app.gameName, mb::kOk, true);
    return;
  }
}
