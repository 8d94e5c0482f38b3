/*
 * Wraps decoded skin bitmaps in SkinImage, which builds its QImage views once at construction: an
 * opaque view sharing the bitmap's buffer, a premultiplied view for blending and a colour-keyed
 * view for window shapes and whole-image draws. The free functions load images from the resource
 * archive, draw through those views and convert layout colours.
 */
#include "ui/qt/skin_image.h"

#include <QBitmap>
#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/image/create_image.h"
#include "ui/image/png_bitmap.h"

namespace {

// Null for a failed load or a bitmap without pixels, so the constructor's precondition holds for
// every image made here.
std::unique_ptr<SkinImage> Wrap(std::unique_ptr<CHBitmap> bitmap) {
  if (bitmap == nullptr || !bitmap->HasBitmap()) return nullptr;
  return std::make_unique<SkinImage>(std::move(bitmap));
}

// The pixels are blue, green, red, alpha in memory: one 0xAARRGGBB word on this little-endian
// platform, which is Qt's ARGB32 layout.
QImage ViewPixels(const CHBitmap& bitmap, QImage::Format format) {
  // The QImage borrows the buffer without copying, at four bytes per pixel per row, so it stays
  // valid only while the CHBitmap does.
  return QImage(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 4, format);
}

QImage CutOutColourKey(const QImage& colours) {
  QImage keyed = colours.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int row = 0; row < keyed.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
    for (int col = 0; col < keyed.width(); ++col) {
      // Key pixels become 0, which is transparent in premultiplied form; every other pixel gets
      // alpha 255, so its premultiplied colour equals its straight colour. Example: 0x00FF00FF
      // becomes 0, 0x12345678 becomes 0xFF345678.
      line[col] = (line[col] & 0xFFFFFF) == kColourKeyRgb ? 0 : (line[col] | 0xFF000000u);
    }
  }
  return keyed;
}

// Turns exclusive right and bottom edges into a size: (10, 20, 30, 50) becomes a 20 by 30
// rectangle at 10, 20.
QRect SourceRect(int left, int top, int right, int bottom) {
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

SkinImage::SkinImage(std::unique_ptr<CHBitmap> bitmap) : bitmap_(std::move(bitmap)) {
  opaque_ = ViewPixels(*bitmap_, QImage::Format_RGB32);
  // Without alpha both the blended and keyed views are the opaque view itself; opaque_ is made
  // first because both may be taken from it.
  blended_ = bitmap_->hasAlpha ? ViewPixels(*bitmap_, QImage::Format_ARGB32)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               : opaque_;
  keyed_ = bitmap_->hasAlpha ? CutOutColourKey(opaque_) : opaque_;
}

void SkinImage::SetPosition(int x, int y) {
  bitmap_->x = x;
  bitmap_->y = y;
}

std::unique_ptr<SkinImage> CreateSkinImage(const ResourceFiles& files, std::string_view name) {
  return Wrap(CreateImage(files, name));
}

std::unique_ptr<SkinImage> CreatePngSkinImage(const ResourceFiles& files, std::string_view name) {
  auto bitmap = std::make_unique<CHBitmap>();
  if (!LoadPngBitmap(files, name, *bitmap)) return nullptr;
  return Wrap(std::move(bitmap));
}

void DrawBitmap(QPainter& painter, const SkinImage& image) {
  painter.drawImage(image.x(), image.y(), image.keyed());
}

void DrawImagePart(const SkinImage* image, QPainter& painter, int x, int y, int left, int top,
                   int right, int bottom) {
  if (image == nullptr) return;
  const QPainter::CompositionMode mode = painter.compositionMode();
  // Source mode replaces destination pixels instead of blending; the previous mode is restored so
  // later draws with the painter are unaffected.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), image->opaque(), SourceRect(left, top, right, bottom));
  painter.setCompositionMode(mode);
}

void BlendImagePart(const SkinImage* image, QPainter& painter, int x, int y, int left, int top,
                    int right, int bottom) {
  if (image == nullptr) return;
  painter.drawImage(QPoint(x, y), image->blended(), SourceRect(left, top, right, bottom));
}

void DrawImageScaledWidth(const SkinImage& image, QPainter& painter, float fraction) {
  // A fraction outside 0..1 (bytes past the announced total) must not read beyond the image.
  const float clamped = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  // Truncated: a 200-pixel bar at 0.456 draws 91 columns, and zero columns draw nothing.
  const int width = static_cast<int>(static_cast<float>(image.width()) * clamped);
  if (width <= 0) return;
  painter.drawImage(QPoint(image.x(), image.y()), image.blended(),
                    QRect(0, 0, width, image.height()));
}

QRegion ColourKeyShape(const SkinImage& background) {
  return QRegion(QBitmap::fromImage(background.keyed().createAlphaMask()));
}

QColor ColorFromLayout(std::uint32_t colorRef) {
  // The low byte is red: 0x0000FF80 gives red 0x80, green 0xFF, blue 0.
  return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}
