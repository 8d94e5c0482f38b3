#pragma once
// CStaticText: a text of a skinned window that the window paints itself.

#include <QRect>
#include <cstdint>
#include <string>

#include "ui/layout/pg_env_info.h"

class QPainter;

// Multi-line texts are cut to this many characters once their line breaks are made.
inline constexpr std::size_t kMaxStaticTextLength = 511;

struct CStaticText {
  int fontId = 0;
  QRect rect;
  std::uint32_t colour = 0xFFFFFF;
  Qt::Alignment alignment = Qt::AlignLeft;
  bool multiLine = false;
  std::wstring text;

  // The text in its font (the painter's when fontId names none) and colour: one line vertically
  // centred, or word-wrapped when multi-line.
  void Draw(QPainter& painter) const;
};

// The static of `info` as a control reads it: ALIGN 0 left, 1 right, anything else centred; a
// multi-line text has every backslash followed by "n" turned into a line break.
CStaticText CreateStaticText(const StaticInfo& info);

// Backslash-n sequences as line breaks, cut to kMaxStaticTextLength characters.
std::wstring ExpandLineBreaks(const std::wstring& text);
