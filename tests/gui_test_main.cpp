// The window's tests run inside one QApplication, on Qt's offscreen platform unless the
// environment names another.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/window/web_view.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef WEB_ENGINE_MODULE_PATH
  // The window looks for the module beside its program; the tests' program is elsewhere.
  if (qEnvironmentVariableIsEmpty("KORVANTIS_WEB_ENGINE_MODULE")) {
    qputenv("KORVANTIS_WEB_ENGINE_MODULE", WEB_ENGINE_MODULE_PATH);
  }
#endif
  PrepareWebEngine();
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
