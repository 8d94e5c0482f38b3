/*
 * Paints one message-table text, centred and word-wrapped, inside a margin of the widget, and
 * narrows it to a centred column when the widget is wide; the widget lets the mouse through and
 * starts hidden, so its owner decides when it shows.
 */
#include "app/window/news_placeholder.h"

#include <QPainter>

#include "common/messages/message_table.h"
#include "ui/qt/skin_text.h"

namespace {
constexpr int kNewsUnavailableMessage = 62;
constexpr int kMargin = 12;
// A wide frame gets a column of this width, not one long line across the page.
constexpr int kMaxTextWidth = 320;
}  // namespace

NewsPlaceholder::NewsPlaceholder(QWidget* parent, const QRect& geometry, PlaceholderLook look)
    : QWidget(parent), look_(look), text_(ToQString(GetMessageText(kNewsUnavailableMessage))) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(geometry);
  hide();
}

void NewsPlaceholder::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // Without a layout font for the id, the painter keeps the widget's own font.
  if (const auto font = LayoutFont(look_.fontId)) painter.setFont(*font);
  painter.setPen(look_.colour);
  QRect column = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // Example: a 500-wide widget leaves a 476-wide column; the left edge moves in by (476 - 320) / 2
  // = 78 and the width is cut to 320, so 90 pixels stay free on each side.
  if (column.width() > kMaxTextWidth) {
    column.adjust((column.width() - kMaxTextWidth) / 2, 0, 0, 0);
    column.setWidth(kMaxTextWidth);
  }
  painter.drawText(column, Qt::AlignCenter | Qt::TextWordWrap, text_);
}
