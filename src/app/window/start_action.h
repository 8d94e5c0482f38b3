#pragma once
// The Start action of the main window (the start button, Enter in the password field), run on
// the UI thread while no patch thread runs.

#include <string>

class CPatchProcess;

// The application object's Start action: an update still pending starts the patch thread again;
// otherwise the deletion list, the input checks, the login and the game start, each refusal or
// failure shown in its message box.
void RunStartAction(CPatchProcess& app, const std::wstring& account, const std::wstring& password);
