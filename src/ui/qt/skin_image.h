#pragma once
// The skin's images as Qt draws them. A SkinImage owns the decoded pixels and the views of them
// that drawing needs, made once when the image is loaded, so that a frame drawn 30 times a second
// converts nothing.
//
// Alpha in the decoded pixels is straight (colours not multiplied by it); the blended view is
// converted to Qt's premultiplied form, so that soft edges blend to the right colour instead of
// brightening.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/image/ch_bitmap.h"

class QColor;
class QPainter;
class ResourceFiles;

// The colour key of the skin: pixels of this colour are holes in a window.
inline constexpr std::uint32_t kColourKeyRgb = 0xFF00FF;

class SkinImage {
 public:
  // `bitmap` must hold pixels.
  explicit SkinImage(std::unique_ptr<CHBitmap> bitmap);

  int width() const { return bitmap_->width; }
  int height() const { return bitmap_->height; }
  int x() const { return bitmap_->x; }
  int y() const { return bitmap_->y; }
  bool hasAlpha() const { return bitmap_->hasAlpha; }
  void SetPosition(int x, int y);

  // The colours with their alpha, for source-over blending.
  const QImage& blended() const { return blended_; }
  // The colours alone (alpha ignored), for plain copies.
  const QImage& opaque() const { return opaque_; }
  // The colours with the colour key cut out: key pixels transparent, all others opaque.
  const QImage& keyed() const { return keyed_; }

 private:
  std::unique_ptr<CHBitmap> bitmap_;
  QImage opaque_;  // shares the bitmap's pixels
  QImage blended_;
  QImage keyed_;
};

// CreateImage: PNG when the name contains ".png" (letter case as written), otherwise a Windows
// bitmap file; placed at 0, 0. Null when the member is missing or refused.
std::unique_ptr<SkinImage> CreateSkinImage(const ResourceFiles& files, std::string_view name);
// Always decoded as PNG (icon strips, language list images).
std::unique_ptr<SkinImage> CreatePngSkinImage(const ResourceFiles& files, std::string_view name);

// CHBitmap::Draw: the whole image at its position; 32-bit images colour-keyed, others copied.
void DrawBitmap(QPainter& painter, const SkinImage& image);
// Copies the source rectangle (left, top, right, bottom) unscaled to (x, y), alpha ignored.
// Nothing without an image.
void DrawImagePart(const SkinImage* image, QPainter& painter, int x, int y, int left, int top,
                   int right, int bottom);
// The same, blended source-over with the image's alpha (an image without alpha is copied).
void BlendImagePart(const SkinImage* image, QPainter& painter, int x, int y, int left, int top,
                    int right, int bottom);
// The left `fraction` (clamped to 0..1) of the image's width at its position, full height,
// blended with its alpha.
void DrawImageScaledWidth(const SkinImage& image, QPainter& painter, float fraction);

// The window shape of a skinned window: every pixel of `background` except the colour key.
QRegion ColourKeyShape(const SkinImage& background);

// A layout colour (0x00BBGGRR) as a Qt colour.
QColor ColorFromLayout(std::uint32_t colorRef);
