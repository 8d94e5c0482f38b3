#pragma once
// COptionMenu: the language list that drops down below the option button (TYPE 6) of the main
// window, one entry per LNIMAGE of the layout. Each entry is a strip of four frames (normal,
// under the mouse, pressed, unused); releasing the mouse over another language than the current
// one stores it in Config.ini, switches the message table and rebuilds the skin.

#include <QPointer>
#include <memory>
#include <vector>

#include "app/window/base_window.h"

class CPatchProcess;
struct MainSkin;

class COptionMenu final : public CBaseWindow {
 public:
  struct Item {
    std::unique_ptr<SkinImage> image;  // null when the entry's image did not load
    int icon = 0;
    int language = 0;
    int state = 0;  // 0 normal, 1 under the mouse, 2 pressed
  };

  COptionMenu(const ResourceFiles& files, UiHost& host);
  ~COptionMenu() override;

  // Opens the list below the option button of `skin`, drawn in `owner`, or closes it when it is
  // open. Nothing without an option button or without language entries.
  void ToggleLanguageMenu(QWidget& owner, const MainSkin& skin, CPatchProcess& app);
  // Keeps the open list at its place relative to the owner's client area.
  void FollowOwner();
  // Destroys the list window and forgets the entries.
  void Close();
  bool isOpen() const { return !list_.isNull(); }

  const std::vector<Item>& items() const { return items_; }
  // The list's place and size in the owner's client coordinates.
  QRect listRect() const { return {x_, y_, width_, height_}; }

  // The list window's events, in its client coordinates.
  void OnListMouseMove(int x, int y);
  void OnListButtonDown(int x, int y);
  void OnListButtonUp(int x, int y);
  void OnListMouseLeave();
  void DrawList(QPainter& painter) const;

 private:
  // The entry under (x, y), or -1 outside the list.
  int ItemAt(int x, int y) const;
  // `hit` gets `state`, every other entry 0; false outside the list.
  bool SetStates(int x, int y, int state);
  int FrameHeight(const Item& item) const;

  QPointer<QWidget> list_;
  QWidget* owner_ = nullptr;
  CPatchProcess* app_ = nullptr;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  std::vector<Item> items_;
  int pressedItem_ = -1;
  bool trackingLeave_ = false;
};
