// DecodePngBitmap on the PNG images of the skin, as the resource archive hands them over (a member
// is at most CFileSystem::kMaxMemberBytes). An image it accepts must have the size it claims,
// within the decoder's limits; a refusal must leave the holder as it was.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "ui/file_system.h"
#include "ui/image/png_bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > CFileSystem::kMaxMemberBytes) return 0;
  CHBitmap holder;
  holder.x = 5;
  holder.y = 7;
  if (!DecodePngBitmap({reinterpret_cast<const char*>(data), size}, holder)) {
    fuzzing::Require(!holder.HasBitmap() && holder.width == 0 && holder.height == 0 &&
                         holder.x == 5 && holder.y == 7,
                     "a refused image leaves the holder unchanged");
    return 0;
  }
  fuzzing::Require(holder.width > 0 && holder.height > 0 && holder.width <= kMaxImageSide &&
                       holder.height <= kMaxImageSide &&
                       std::int64_t{holder.width} * holder.height <= kMaxImagePixels,
                   "an accepted image lies within the decoder's limits");
  fuzzing::Require(holder.pixels.size() == static_cast<std::size_t>(holder.width) *
                                               static_cast<std::size_t>(holder.height) * 4,
                   "an accepted image has four bytes for each of its pixels");
  return 0;
}
