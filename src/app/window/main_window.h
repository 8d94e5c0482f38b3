#pragma once
// The main window: the skin of "environment_sg.xml", repainted about 30 times a second from the
// application object's state, and the actions behind its buttons.

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/window/main_skin.h"
#include "app/window/option_menu.h"
#include "app/window/popup_window.h"
#include "app/window/time_left.h"
#include "app/window/window.h"
#include "common/progress_estimate.h"

class CPatchProcess;
class QtUiHost;
class ResourceFiles;

class MainWindow final : public Window {
 public:
  static constexpr int kRepaintMs = 33;

  MainWindow(CPatchProcess& app, QtUiHost& host, const ResourceFiles& resources,
             const std::wstring& title);
  ~MainWindow() override;

  // The work of one paint: the skin rebuilt when the layout is dirty, the buttons' hover states,
  // the "Time left" text, and the frame painted off-screen. False when the frame is abandoned.
  bool RenderFrame();
  // The last frame painted.
  const QImage& frame() const { return frame_; }
  // Opens the news frames of a freshly built skin. The repaint timer does it once the skin's
  // first frame is painted, so that the window shows before the web engine starts.
  void OpenPendingNewsFrames();
  // Shows the window, waits (up to `limit`) until its first frame is on the screen, then opens
  // the news frames: a box shown next comes up after the web engine's start, not frozen by it.
  void ShowThenOpenNews(std::chrono::milliseconds limit);

  // A command from a control: the action of the button with this ID, by its TYPE.
  void OnCommand(int id);
  // The action of a click on the close button, usable without one.
  void Close();

  const MainSkin& skin() const { return skin_; }
  const ResourceFiles& resources() const { return resources_; }
  // The language list, made on first use.
  COptionMenu& optionMenu();
  PopupPages& popups() { return popups_; }
  void SetLocationButtonText(const std::wstring& text);

  // Where the mouse is, in screen coordinates (tests place it).
  std::function<QPoint()> cursorPosition;
  // The tick count in milliseconds (tests move it).
  std::function<std::uint32_t()> tickCount;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Every 33 ms: a new frame, and the part of it that changed copied to the screen.
  void Tick();
  void RebuildIfDirty();
  void RebuildLayout();
  void UpdateHoverStates();
  void UpdateTimeLeft();
  void PostCommand(int id);
  void TabFromWindow();
  void TabFromEdit(const SkinEdit& from);
  void StartAction();

  CPatchProcess& app_;
  QtUiHost& host_;
  const ResourceFiles& resources_;
  MainSkin skin_;
  // Everything a frame shows besides the skin itself: a frame with the same inputs is the same
  // frame, and an idle window paints nothing.
  struct FrameInputs {
    std::wstring status;
    std::wstring version;
    float total = 0.0f;
    float step = 0.0f;
    unsigned skinRevision = 0;  // the skin rebuilt or a static's text changed
    bool operator==(const FrameInputs&) const = default;
  };
  FrameInputs CurrentInputs() const;

  unsigned skinRevision_ = 0;
  std::optional<FrameInputs> painted_;  // the inputs of frame_
  QImage frame_;
  QImage scratch_;                // the frame before the last, painted over by the next one
  bool paintedOnScreen_ = false;  // a paint event has drawn a frame
  QRect changed_;                 // what changed since the screen was last asked to repaint
  QTimer repaintTimer_;
  TimeLeftTicker timeLeft_;
  ProgressEstimate estimate_;  // sampled at every tick
  int lastTabFocus_ = -1;      // the edit the window's Tab focused last
  std::unique_ptr<COptionMenu> optionMenu_;
  PopupPages popups_;
};
