/*
 * Passes the main window's Start action unchanged to the application object.
 */
#include "app/window/start_action.h"

#include "app/patch_process.h"

void RunStartAction(CPatchProcess& app, const std::wstring& account, const std::wstring& password) {
  app.StartAction(account, password);
}
