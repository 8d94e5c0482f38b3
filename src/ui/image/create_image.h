#pragma once
// A skin image chosen by its member name.

#include <memory>
#include <string_view>

#include "ui/image/ch_bitmap.h"

class ResourceFiles;

// Names containing ".png" (letter case as written) are decoded as PNG, all others as Windows
// bitmap files; the image is placed at 0, 0. Null when the member is missing or refused.
std::unique_ptr<CHBitmap> CreateImage(const ResourceFiles& files, std::string_view name);
