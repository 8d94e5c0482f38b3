/*
 * Picks the decoder by whether ".png" appears anywhere in the name, fills a new image placed at 0,
 * 0, and returns it, or null when that decoder refuses.
 */
#include "ui/image/create_image.h"

#include "ui/image/bmp_bitmap.h"
#include "ui/image/png_bitmap.h"

std::unique_ptr<CHBitmap> CreateImage(const ResourceFiles& files, std::string_view name) {
  auto image = std::make_unique<CHBitmap>();
  const bool loaded = name.find(".png") == std::string_view::npos
                          ? LoadBmpBitmap(*image, files, name)
                          : LoadPngBitmap(files, name, *image);
  if (!loaded) return nullptr;
  return image;
}
