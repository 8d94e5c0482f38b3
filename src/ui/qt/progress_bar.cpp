/*
 * Paints a progress bar as the bar image cut to `fraction` of its width, then its percentage text
 * right-aligned in the layout's text rectangle, font and colour.
 */
#include "ui/qt/progress_bar.h"

#include "common/progress_text.h"
#include "ui/layout/pg_env_info.h"
#include "ui/qt/skin_image.h"
#include "ui/qt/skin_text.h"

void DrawProgress(const SkinImage& bar, QPainter& painter, const ProgressInfo& info,
                  float fraction) {
  DrawImageScaledWidth(bar, painter, fraction);
  DrawSkinText(painter, info.fontId, Qt::AlignRight, ToQString(PercentText(fraction)),
               QRect(info.x, info.y, info.w, info.h), ColorFromLayout(info.textColor), false);
}
