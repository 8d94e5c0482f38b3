#pragma once
// Windows bitmap members of the resource archive as 32-bit images.

#include <span>
#include <string_view>

#include "ui/image/ch_bitmap.h"

class ResourceFiles;

// Decodes an uncompressed Windows bitmap file (a BITMAPINFOHEADER or one of its larger
// successors; 1, 4 or 8 bits per pixel with a colour table, 24 or 32 bits per pixel; rows
// stored bottom-up or, with a negative height, top-down) into `holder` as blue, green, red and
// alpha 255, top row first, with hasAlpha false. Refuses compressed files, images larger than
// kMaxImageSide / kMaxImagePixels, colour indexes outside the table and pixel data that the file
// does not hold. Returns false with `holder` unchanged on refusal.
bool DecodeBmpBitmap(std::span<const char> bytes, CHBitmap& holder);

// The member `name` of `files`, decoded as above.
bool LoadBmpBitmap(CHBitmap& holder, const ResourceFiles& files, std::string_view name);
