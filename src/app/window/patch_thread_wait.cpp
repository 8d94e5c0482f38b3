#include "app/window/patch_thread_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <thread>

#include "app/patch_process.h"

void WaitForPatchThreadServingCalls(CPatchProcess& app) {
  std::atomic<bool> ended{false};
  QObject* ui = QCoreApplication::instance();
  std::thread waiter([&] {
    app.WaitForPatchThread();
    ended = true;
    // Wakes the loop below if it sleeps waiting for events.
    QMetaObject::invokeMethod(
        ui, [] {}, Qt::QueuedConnection);
  });
  while (!ended) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  waiter.join();
}
