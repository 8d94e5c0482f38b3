/*
 * Builds the painted static texts of skinned windows from layout entries and draws them through
 * the shared skin text drawing.
 */
#include "ui/qt/static_text.h"

#include <QPainter>

#include "ui/qt/skin_image.h"
#include "ui/qt/skin_text.h"

std::wstring ExpandLineBreaks(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash not followed by n, including one at the very end, is copied as it stands.
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  // The cut comes after expansion, so each line break counts as one character.
  if (out.size() > kMaxStaticTextLength) out.resize(kMaxStaticTextLength);
  return out;
}

CStaticText CreateStaticText(const StaticInfo& info) {
  CStaticText text;
  text.fontId = info.fontId;
  text.rect = QRect(info.x, info.y, info.w, info.h);
  text.colour = info.textColor;
  // ALIGN 1 means right here, unlike AlignmentFromTextBits where 1 means centred.
  text.alignment = info.align == 0   ? Qt::AlignLeft
                   : info.align == 1 ? Qt::AlignRight
                                     : Qt::AlignHCenter;
  text.multiLine = info.multiline != 0;
  // Single-line texts keep backslash-n literally and are not cut.
  text.text = text.multiLine ? ExpandLineBreaks(info.text) : info.text;
  return text;
}

void CStaticText::Draw(QPainter& painter) const {
  DrawSkinText(painter, fontId, alignment, ToQString(text), rect, ColorFromLayout(colour),
               multiLine);
}
