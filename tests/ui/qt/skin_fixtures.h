#pragma once
// Small skin images for the window's tests, and reading pixels back.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "support/image_fixtures.h"

namespace testing_support {

// A PNG of `width` columns and one band of `bandHeight` rows per colour (0xAARRGGBB, straight
// alpha), top to bottom.
inline std::string BandsPng(int width, const std::vector<std::uint32_t>& bands, int bandHeight) {
  PngShape shape;
  shape.width = static_cast<std::uint32_t>(width);
  shape.height = static_cast<std::uint32_t>(bandHeight * static_cast<int>(bands.size()));
  shape.colorType = 6;
  for (std::uint32_t argb : bands) {
    for (int i = 0; i < width * bandHeight; ++i) {
      shape.rows += static_cast<char>((argb >> 16) & 0xFF);
      shape.rows += static_cast<char>((argb >> 8) & 0xFF);
      shape.rows += static_cast<char>(argb & 0xFF);
      shape.rows += static_cast<char>((argb >> 24) & 0xFF);
    }
  }
  return MakePng(shape);
}

// The widget as it paints itself.
inline QImage Snapshot(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline std::uint32_t Rgb(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

// Columns of `image` within `rect` holding a pixel that differs from `background`.
inline std::vector<int> InkedColumns(const QImage& image, const QRect& rect,
                                     std::uint32_t background) {
  std::vector<int> columns;
  for (int x = rect.left(); x <= rect.right(); ++x) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      if (Rgb(image, x, y) != background) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

}  // namespace testing_support
