#pragma once
// What the image targets check of a skin image decoder, as the resource archive hands it a member
// (at most CFileSystem::kMaxMemberBytes): an image it accepts has the size it claims, within the
// decoder's limits; a refusal leaves the holder as it was.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "ui/file_system.h"
#include "ui/image/ch_bitmap.h"

namespace fuzzing {

using ImageDecoder = bool (*)(std::span<const char>, CHBitmap&);

inline int CheckImageDecoder(ImageDecoder decode, const std::uint8_t* data, std::size_t size) {
  if (size > CFileSystem::kMaxMemberBytes) return 0;
  CHBitmap holder;
  holder.x = 5;
  holder.y = 7;
  if (!decode({reinterpret_cast<const char*>(data), size}, holder)) {
    Require(!holder.HasBitmap() && holder.width == 0 && holder.height == 0 && holder.x == 5 &&
                holder.y == 7,
            "a refused image leaves the holder unchanged");
    return 0;
  }
  Require(holder.width > 0 && holder.height > 0 && holder.width <= kMaxImageSide &&
              holder.height <= kMaxImageSide &&
              std::int64_t{holder.width} * holder.height <= kMaxImagePixels,
          "an accepted image lies within the decoder's limits");
  Require(holder.pixels.size() ==
              static_cast<std::size_t>(holder.width) * static_cast<std::size_t>(holder.height) * 4,
          "an accepted image has four bytes for each of its pixels");
  return 0;
}

}  // namespace fuzzing
