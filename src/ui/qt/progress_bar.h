#pragma once
// DrawProgress: one progress bar of the main window.

class QPainter;
class SkinImage;
struct ProgressInfo;

// The bar image (at its position, PX and PY of the layout) to `fraction` of its width, and the
// percentage "%d.%d / 100.0" right-aligned in the text rectangle, in the bar's font and colour.
void DrawProgress(const SkinImage& bar, QPainter& painter, const ProgressInfo& info,
                  float fraction);
