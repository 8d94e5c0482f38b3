#pragma once
// PNG members of the resource archive as 32-bit images.

#include <span>
#include <string_view>

#include "ui/image/ch_bitmap.h"

class ResourceFiles;

// Decodes the PNG image `bytes` into `holder` (pixels, width, height, hasAlpha set). Accepts
// 8-bit palette, RGB and RGB-with-alpha images; palette entries and a transparency chunk become
// alpha values, images without alpha get 255. Refuses grey images, 16-bit images, images larger
// than kMaxImageSide / kMaxImagePixels and anything libpng reports as damaged or truncated.
// Returns false with `holder` unchanged on refusal.
bool DecodePngBitmap(std::span<const char> bytes, CHBitmap& holder);

// The member `name` of `files`, decoded as above; false when it is missing, empty or refused.
bool LoadPngBitmap(const ResourceFiles& files, std::string_view name, CHBitmap& holder);
