#pragma once
// The main window's way into the "Select Location" window.

class CPatchProcess;
class QWidget;
class ResourceFiles;

// The Select Location path: the modal location window centred on `window` (whose skin, and with
// it its size, the caller has drawn), and on OK the chosen location saved, the connection
// settings read again and the patch thread started. The window's result; -1 when it could not be
// shown.
int RunSelectLocation(QWidget& window, const ResourceFiles& files, CPatchProcess& app);
