#pragma once
// CBaseWindow: what the skinned secondary windows share. A layout file gives the window its
// background, its buttons and its static texts; the window paints the background and the texts
// itself, the buttons draw themselves, and a button click reaches OnCommand with its ID.

#include <QWidget>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/qt/ct_button.h"
#include "ui/qt/skin_image.h"
#include "ui/qt/static_text.h"

class QPainter;
class ResourceFiles;
class UiHost;

class CBaseWindow {
 public:
  // Layouts and images come from `files`; the layout reader's boxes go to `host`.
  CBaseWindow(const ResourceFiles& files, UiHost& host);
  // Buttons first: they draw the background image, which goes after them.
  virtual ~CBaseWindow();
  CBaseWindow(const CBaseWindow&) = delete;
  CBaseWindow& operator=(const CBaseWindow&) = delete;

  // Reads `fileName` for `region` and builds the background, the buttons (in ID order, caption
  // offsets scaled by scaleX, scaleY) and the statics (in file order) on `hwnd`, then repaints.
  // False, with nothing built, when the layout cannot be read or there is no window yet.
  virtual bool LoadLayout(std::string_view fileName, std::string_view region);
  // The background, then the statics, in the default font "Arial" 11.5.
  virtual void Paint(QPainter& painter);
  // The platform's draw request for the button(s) with `controlId`.
  virtual void OnDrawItem(int controlId, bool selected);
  // Hover states of every button for the mouse at (x, y) in client coordinates, and the main
  // window's hand cursor when the button under the mouse has a link.
  virtual void OnMouseMove(int x, int y);

  CCTButton* FindButton(int id) const;
  QWidget* window() const { return hwnd; }
  // Whether the last OnMouseMove found a link button under the mouse.
  bool hoverLink() const { return hoverLink_; }

 protected:
  // A button of this window was clicked.
  virtual void OnCommand(int /*id*/) {}

  const ResourceFiles& files_;
  UiHost& host_;
  std::vector<std::unique_ptr<CBaseWindow>> childList;  // what the window hosts (a browser)
  std::vector<std::unique_ptr<SkinImage>> imageList;
  std::vector<CStaticText> staticList;
  std::vector<std::unique_ptr<CCTButton>> buttonList;
  QWidget* hwnd = nullptr;  // the window, owned by the derived class
  QWidget* parentHwnd = nullptr;
  double scaleX = 1.0;
  double scaleY = 1.0;
  bool hoverLink_ = false;
};
