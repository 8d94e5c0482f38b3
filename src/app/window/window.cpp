/*
 * Window builds a frameless top-level widget, centres it on its screen at each new client size,
 * takes its shape from a colour-keyed background and swaps the cursor over links. It drags by the
 * left button, through the window manager when it can, otherwise by an offset kept from press to
 * release.
 */
#include "app/window/window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "ui/qt/skin_image.h"
#include "ui/qt/skin_text.h"

Window::Window(const std::wstring& title) : title_(title) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(ToQString(title));
  setObjectName(ToQString(title));
  // Every frame paints the whole client area; nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The first SetClientSize replaces this 10x10 geometry.
  setGeometry(0, 0, 10, 10);
}

void Window::SetClientSize(int width, int height) {
  if (width == clientWidth_ && height == clientHeight_) return;
  clientWidth_ = width;
  clientHeight_ = height;
  // Without a screen the area is the window itself, so it lands at 0,0; on a 1920x1080 screen an
  // 800x600 client goes to 560,240.
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, width, height);
  setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width,
              height);
}

void Window::ApplyColourKey(const SkinImage& background) {
  setMask(ColourKeyShape(background));
}

void Window::SetHoverLink(bool hoverLink) {
  if (hoverLink == hoverLink_) return;
  hoverLink_ = hoverLink;
  setCursor(hoverLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Window::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The window manager moves the window when it can; otherwise the window follows the mouse.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  // Kept only when the system move is refused; mouseMoveEvent puts the top-left at the cursor
  // minus this offset.
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void Window::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_ && (event->buttons() & Qt::LeftButton) != 0) {
    move(event->globalPosition().toPoint() - *dragOffset_);
  }
}

void Window::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragOffset_.reset();
}
