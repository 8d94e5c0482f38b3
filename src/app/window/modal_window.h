#pragma once
// CModalWindow: the modal, frameless, colour-keyed location window ("ServerOption.xml"). Its
// radio buttons 21 and 22 choose location 0 and 1; OK (ID 3) ends it with 1 and a close button
// (TYPE 2) with 2, both only once a location is chosen.

#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/window/base_window.h"

class QDialog;

inline constexpr std::string_view kLocationLayoutFile = "ServerOption.xml";

class CModalWindow final : public CBaseWindow {
 public:
  static constexpr int kWidth = 439;
  static constexpr int kHeight = 228;
  static constexpr int kHoverTimerMs = 25;
  static constexpr int kOkButtonId = 3;
  static constexpr int kFirstLocationButtonId = 21;
  static constexpr int kSecondLocationButtonId = 22;
  // The platform's default dialog base units: one horizontal dialog unit is 8 / 4 pixels and one
  // vertical unit 16 / 8, so captions of the location layout are offset by half their PX, PY.
  static constexpr int kDialogBaseUnitX = 8;
  static constexpr int kDialogBaseUnitY = 16;

  // `location` is the process-wide location index (-1 while none is chosen), read and written
  // by the radio buttons.
  CModalWindow(const ResourceFiles& files, UiHost& host, std::atomic<int>& location);
  ~CModalWindow() override;

  // Shows the window at (x, y) of `owner`'s client area with `layoutFile` for `region` and runs
  // it modally. 1 for OK, 2 for close; -1 when the window or its layout could not be made.
  int DoModal(QWidget* owner, int x, int y, std::string layoutFile, std::string region);
  // Makes, initialises and shows the window without running its loop; false when the layout
  // fails, in which case the window is gone again. DoModal is Open and then the dialog's loop.
  bool Open(QWidget* owner, int x, int y, std::string layoutFile, std::string region);
  // The window's result once ended (1 or 2), 0 while it runs.
  int result() const;
  bool isOpen() const;

  // The window whose dialog is running, or null.
  static CModalWindow* Current();

  // Where the mouse is, in screen coordinates (tests place it).
  std::function<QPoint()> cursorPosition;

 protected:
  void OnCommand(int id) override;

 private:
  void OnHoverTimer();
  void UpdateCursor();
  void ShowCurrentLocation();
  // Radio button `chosen` checked, `other` unchecked, the location set to `index`.
  void Choose(int chosen, int other, int index);

  std::atomic<int>& location_;
  std::string layoutFile_;
  std::string region_;
  std::unique_ptr<QDialog> dialog_;
  QTimer hoverTimer_;
};
