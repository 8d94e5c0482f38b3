#pragma once
// A decoded skin image and where it is drawn. Pixels are 32-bit, top row first, bytes in the
// order blue, green, red, alpha; alpha is straight (colour bytes are not multiplied by it).
// Drawing is the front end's.

#include <cstdint>
#include <vector>

struct CHBitmap {
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes; empty while there is no bitmap
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  // Set for images from PNG files, which are drawn with their alpha; images from Windows bitmap
  // files are copied plainly and carry alpha 255.
  bool hasAlpha = false;

  bool HasBitmap() const { return !pixels.empty(); }
};

// Decoded images larger than this in either direction, or in pixels, are refused before any
// pixel memory is allocated (16 MiB at most; the largest skin image is about 1024 x 700).
inline constexpr int kMaxImageSide = 4096;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{2048} * 2048;
