/*
 * Blocks the UI thread until a blocking call returns, running the call on a helper thread while
 * the UI thread keeps handling queued events but not user input.
 */
#include "app/window/patch_thread_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <thread>

#include "app/patch_process.h"

void WaitServingUiCalls(const std::function<void()>& wait) {
  std::atomic<bool> ended{false};
  QObject* ui = QCoreApplication::instance();
  std::thread waiter([&] {
    wait();
    ended = true;
    // Wakes the loop below if it sleeps waiting for events.
    QMetaObject::invokeMethod(
        ui, [] {}, Qt::QueuedConnection);
  });
  while (!ended) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  // Joining keeps `ended` and `ui`, which the helper holds by reference, alive until it has posted
  // its wake-up call.
  waiter.join();
}

void WaitForPatchThreadServingCalls(CPatchProcess& app) {
  WaitServingUiCalls([&app] { app.WaitForPatchThread(); });
}
