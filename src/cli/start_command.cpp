/*
 * Runs the Start action and turns its outcome into an exit code. A pending update stops the action
 * before any login. Otherwise the account name comes from the argument or from the remembered user
 * info, and the password comes from ReadPassword.
 */
#include "cli/start_command.h"

#include <iostream>

#include "app/patch_process.h"
#include "cli/console_ui_host.h"
#include "cli/password_input.h"
#include "config/user_info.h"
#include "platform/text_codec.h"

int RunStartCommand(CPatchProcess& app, ConsoleUiHost& host,
                    const std::optional<std::string>& account) {
  // The window would ask for the patch thread again; here the run that just ended has spoken.
  if (app.updatePending) {
    std::cerr << "patcher-cli: the game is not up to date; it is not started\n";
    return kExitNotUpToDate;
  }
  const std::wstring name = account ? platform::Utf8ToWide(*account) : ReadUserInfo().name;
  const std::wstring password =
      platform::Utf8ToWide(ReadPassword("Password for " + platform::WideToUtf8(name) + ": "));
  switch (app.StartAction(name, password)) {
    case StartOutcome::kLaunched:
      // Once the game is launched, the host's requested exit code is returned, or 0 when none was
      // requested.
      return host.requestedExit().value_or(0);
    case StartOutcome::kLaunchFailed:
      return kExitGameNotStarted;
    case StartOutcome::kInputRefused:
    case StartOutcome::kLoginFailed:
      return kExitLoginRefused;
    // Busy and restarted outcomes fall out of the switch, so they end as not up to date.
    case StartOutcome::kBusy:
    case StartOutcome::kPatchRestarted:
      break;
  }
  return kExitNotUpToDate;
}
