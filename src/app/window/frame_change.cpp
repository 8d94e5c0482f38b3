/*
 * Finds the band of rows in which two frames differ by comparing scanlines inward from the top and
 * from the bottom.
 */
#include "app/window/frame_change.h"

#include <cstring>

namespace {

bool RowEqual(const QImage& a, const QImage& b, int row, std::size_t bytes) {
  return std::memcmp(a.constScanLine(row), b.constScanLine(row), bytes) == 0;
}

}  // namespace

QRect ChangedRows(const QImage& shown, const QImage& next) {
  if (shown.isNull() || shown.size() != next.size() || shown.format() != next.format()) {
    return next.rect();
  }
  // Counts 4 bytes a pixel, so a frame 300 wide compares 1200 bytes a row.
  const auto bytes = static_cast<std::size_t>(next.width()) * 4;
  int top = 0;
  while (top < next.height() && RowEqual(shown, next, top, bytes)) ++top;
  if (top == next.height()) return {};
  int bottom = next.height() - 1;
  while (bottom > top && RowEqual(shown, next, bottom, bytes)) --bottom;
  return QRect(0, top, next.width(), bottom - top + 1);
}
