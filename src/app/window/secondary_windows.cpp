#include "app/window/secondary_windows.h"

int RunSelectLocation(MainWindow& /*window*/, CPatchProcess& /*app*/) {
  return -1;
}

void ToggleLanguageMenu(MainWindow& /*window*/, CPatchProcess& /*app*/) {}
