#pragma once
// What a news frame shows while its page cannot be loaded: a text of the message table, centred
// and word-wrapped in a font and colour of the layout, drawn straight on the skin, which shows
// through around it. The mouse passes through to the window, as over the skin itself.

#include <QColor>
#include <QString>
#include <QWidget>

struct PlaceholderLook {
  int fontId = 0;  // a layout font; without one in the font table, the widget's own font
  QColor colour;
};

class NewsPlaceholder final : public QWidget {
 public:
  // Hidden, at `geometry` of `parent`, with the current language's text.
  NewsPlaceholder(QWidget* parent, const QRect& geometry, PlaceholderLook look);

  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PlaceholderLook look_;
  QString text_;
};
