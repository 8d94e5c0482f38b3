#pragma once
// The Start action of the main window (the start button, Enter in the password field), run on
// the UI thread while no patch thread runs.

#include <string>

class CPatchProcess;

// An update still pending starts the patch thread again instead; otherwise the typed account
// and password are checked and a refused input shows its message box (caption: the game name).
//
// Seam: the login and the game start (CPatchProcess::PreStartGame and StartGame) are called from
// here, after the checks, once the application object has them.
void RunStartAction(CPatchProcess& app, const std::wstring& account, const std::wstring& password);
