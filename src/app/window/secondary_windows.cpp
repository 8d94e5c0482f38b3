/*
 * Runs the modal Select Location window and, once the user confirms, stores the chosen server and
 * restarts patching.
 */
#include "app/window/secondary_windows.h"

#include "app/patch_process.h"
#include "app/window/modal_window.h"
#include "common/messages/languages.h"

int RunSelectLocation(QWidget& window, const ResourceFiles& files, CPatchProcess& app) {
  const QRect client = window.rect();
  const int x = (client.width() - CModalWindow::kWidth) / 2;
  const int y = (client.height() - CModalWindow::kHeight) / 2;
  int result = 0;
  {
    CModalWindow modal(files, app.host(), app.selectedServerIndex);
    result = modal.DoModal(&window, x, y, std::string(kLocationLayoutFile),
                           std::string(ShortCode(app.languageIndex)));
  }
  // Any result other than 1 returns at once, with nothing saved or started.
  if (result != 1) return result;
  // Without a loaded config the choice is not saved, but the settings are still read again.
  if (app.config) {
    app.config->server = app.selectedServerIndex;
    app.config->Save();
  }
  // Also puts the chosen check server's name on the location button.
  app.LoadConnectionSettings();
  app.StartPatchThread();
  return result;
}
