#pragma once
// The main window's ways into its secondary windows: the "Select Location" window and the
// language list.

class CPatchProcess;
class MainWindow;

// The Select Location path: the modal location window, and on OK the chosen location saved, the
// connection settings read again and the patch thread started. The window's result; -1 when it
// could not be shown.
int RunSelectLocation(MainWindow& window, CPatchProcess& app);

// Opens the language list below the option button, or closes it when open.
void ToggleLanguageMenu(MainWindow& window, CPatchProcess& app);
