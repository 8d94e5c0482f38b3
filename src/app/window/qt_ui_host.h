#pragma once
// The UI host of the window. Everything it shows runs on the thread of the Qt application (the
// UI thread): a call from the patch thread is handed over with a blocking queued call, so the
// patch thread waits for the answer as it would for a box owned by the main window.
//
// Once the window closes, boxes are no longer shown: each is answered at once with its
// negative answer (Cancel, No, or OK for a box that only informs), so that a patch thread that
// asks for one while the window waits for it to end can finish.

#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/ui_host.h"

class ResourceFiles;

class QtUiHost final : public UiHost {
 public:
  // How a box is shown: (text, caption, style, owner or null) → answer. Tests replace it.
  using BoxRunner =
      std::function<int(const std::wstring&, const std::wstring&, unsigned, QWidget*)>;

  // Must be made on the UI thread, after the QApplication.
  QtUiHost();

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                     bool ownedByMainWindow) override;
  void RequestRecovery() override;
  void Invalidate(bool relayout) override;
  void SetLocationButtonText(const std::wstring& text) override;
  void OpenUrl(const std::string& url) override;
  void EndProcess(int exitCode) override;

  // UI thread. The window that owns boxes and receives repaints and the location caption.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  // Called on the UI thread for a recovery request.
  void SetRecoveryHandler(std::function<void()> handler) { recoveryHandler_ = std::move(handler); }
  // Applies a location caption on the UI thread.
  void SetLocationTextHandler(std::function<void(const std::wstring&)> handler) {
    locationTextHandler_ = std::move(handler);
  }
  void SetBoxRunner(BoxRunner runner) { boxRunner_ = std::move(runner); }
  // UI thread. The resource archive whose pictures the boxes borrow (none before it is open).
  void SetSkinFiles(const ResourceFiles* files) { skinFiles_ = files; }

  // From now on boxes are answered without being shown and recovery requests are dropped.
  void BeginShutdown() { closing_ = true; }
  bool closing() const { return closing_; }

  // The exit code asked for by EndProcess, if any.
  std::optional<int> requestedExit() const;

 private:
  bool OnUiThread() const;
  int ShowOnUiThread(const std::wstring& text, const std::wstring& caption, unsigned style,
                     bool ownedByMainWindow);
  // Runs `work` on the UI thread and waits for it.
  void RunOnUiThread(const std::function<void()>& work);
  // Runs `work` on the UI thread later, without waiting.
  void PostToUiThread(std::function<void()> work);

  // Lives on the UI thread; calls posted to it are dropped when the host goes, so none runs on
  // a host that no longer exists.
  QObject uiContext_;
  QWidget* mainWindow_ = nullptr;  // UI thread only
  std::function<void()> recoveryHandler_;
  std::function<void(const std::wstring&)> locationTextHandler_;
  BoxRunner boxRunner_;
  const ResourceFiles* skinFiles_ = nullptr;  // UI thread only
  std::atomic<bool> closing_{false};
  std::atomic<bool> exitRequested_{false};
  std::atomic<int> exitCode_{0};
};
