#pragma once
// Window: a frameless top-level window of the skin. Its title is also its class name; its shape
// follows the colour key of its background (key pixels are holes that the mouse passes through);
// it drags like a title bar from any point that no control covers; the cursor is the hand while
// the mouse is over a link button.

#include <QPoint>
#include <QWidget>
#include <optional>
#include <string>

class SkinImage;

class Window : public QWidget {
 public:
  explicit Window(const std::wstring& title);

  const std::wstring& title() const { return title_; }

  // Resizes the client area and centres the window on its screen; nothing when the size is
  // the last one set.
  void SetClientSize(int width, int height);
  // The window's shape from the colour key of `background`.
  void ApplyColourKey(const SkinImage& background);

  // Shows the hand cursor while set.
  void SetHoverLink(bool hoverLink);
  bool hoverLink() const { return hoverLink_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::wstring title_;
  bool hoverLink_ = false;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  // Where the mouse took the window, while it drags it without the window manager's help.
  std::optional<QPoint> dragOffset_;
};
