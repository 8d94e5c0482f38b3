/*
 * Decodes an uncompressed BMP held in memory into top-down pixels of blue, green, red and alpha
 * bytes for a CHBitmap. ReadLayout checks the file and info headers and works out the row stride,
 * pixel offset and palette, refusing any layout whose rows would reach past the buffer.
 * DecodeBmpBitmap then walks the rows in display order, and ConvertPixel turns each stored pixel,
 * direct or palette-indexed, into four bytes with alpha 255.
 */
#include "ui/image/bmp_bitmap.h"

#include <cstdint>
#include <optional>

#include "ui/resource_files.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; V4 and V5 extend it
constexpr std::uint32_t kBiRgb = 0;

// Little-endian reads; the caller must have checked that at + 3 lies inside `b`.
std::uint32_t U32(std::span<const char> b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t U16(std::span<const char> b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

struct BmpLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive
  bool topDown = false;
  int bitsPerPixel = 0;
  std::size_t stride = 0;  // bytes per stored row, a multiple of 4
  std::size_t pixelOffset = 0;
  std::span<const char> palette;  // 4 bytes an entry: blue, green, red, unused
};

bool SupportedDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

std::optional<BmpLayout> ReadLayout(std::span<const char> b) {
  // At least 54 bytes, so every fixed header field read below, up to the colours-used count at
  // offset 46, lies inside the buffer.
  if (b.size() < kFileHeaderSize + kInfoHeaderSize || b[0] != 'B' || b[1] != 'M') return {};
  const std::uint32_t infoSize = U32(b, kFileHeaderSize);
  if (infoSize < kInfoHeaderSize || infoSize > b.size() - kFileHeaderSize) return {};
  BmpLayout l;
  l.width = static_cast<std::int32_t>(U32(b, 18));
  const std::int64_t height = static_cast<std::int32_t>(U32(b, 22));
  l.topDown = height < 0;
  // A negative height marks rows stored top to bottom; the sign becomes topDown, and the height
  // keeps only its magnitude.
  l.height = height < 0 ? -height : height;
  l.bitsPerPixel = U16(b, 28);
  // The image needs one plane, no compression (BI_RGB) and one of the five depths; anything else
  // is refused.
  if (U16(b, 26) != 1 || U32(b, 30) != kBiRgb || !SupportedDepth(l.bitsPerPixel)) return {};
  if (l.width < 1 || l.height < 1 || l.width > kMaxImageSide || l.height > kMaxImageSide ||
      l.width * l.height > kMaxImagePixels) {
    return {};
  }
  // Rows are padded to whole 32-bit words, also for depths below 8 bits.
  l.stride = static_cast<std::size_t>((l.width * l.bitsPerPixel + 31) / 32 * 4);
  l.pixelOffset = U32(b, 10);
  // Every stored row must lie inside the buffer after pixelOffset; the check is written as a
  // subtraction so that pixelOffset plus the rows cannot overflow.
  if (l.pixelOffset > b.size() || l.stride * l.height > b.size() - l.pixelOffset) return {};
  if (l.bitsPerPixel <= 8) {
    const std::size_t tableStart = kFileHeaderSize + infoSize;
    const std::uint32_t used = U32(b, 46);
    const std::size_t entries =
        used == 0 || used > (1u << l.bitsPerPixel) ? (std::size_t{1} << l.bitsPerPixel) : used;
    if (tableStart > l.pixelOffset) return {};
    const std::size_t available = (l.pixelOffset - tableStart) / 4;
    // The table is cut to what fits between the headers and the pixels, and ConvertPixel refuses
    // any index beyond it.
    l.palette = b.subspan(tableStart, std::min(entries, available) * 4);
  }
  return l;
}

// Writes pixel `x` of the stored row `row` as blue, green, red, 255; false for a colour index
// outside the table.
bool ConvertPixel(const BmpLayout& l, const unsigned char* row, std::int64_t x, std::uint8_t* out) {
  const unsigned char* colour = nullptr;
  if (l.bitsPerPixel >= 24) {
    colour = row + x * (l.bitsPerPixel / 8);
  } else {
    const std::int64_t bit = x * l.bitsPerPixel;
    // Pixels fill a byte from its high bits: at 4 bits, x = 1 gives bit 4 and shift 0, the low
    // nibble of row[0], while x = 0 gives shift 4.
    const int shift = 8 - l.bitsPerPixel - static_cast<int>(bit % 8);
    const unsigned index = (row[bit / 8] >> shift) & ((1u << l.bitsPerPixel) - 1);
    if (std::size_t{index} * 4 >= l.palette.size()) return false;
    colour = reinterpret_cast<const unsigned char*>(l.palette.data()) + std::size_t{index} * 4;
  }
  out[0] = colour[0];
  out[1] = colour[1];
  out[2] = colour[2];
  out[3] = 0xFF;
  return true;
}

}  // namespace

bool DecodeBmpBitmap(std::span<const char> bytes, CHBitmap& holder) {
  const auto layout = ReadLayout(bytes);
  if (!layout) return false;
  const BmpLayout& l = *layout;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(l.width * l.height * 4));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + l.pixelOffset;
  for (std::int64_t y = 0; y < l.height; ++y) {
    // Bottom-up files store the last display row first, so output row 0 comes from stored row
    // height - 1.
    const std::int64_t stored = l.topDown ? y : l.height - 1 - y;
    const unsigned char* row = data + stored * static_cast<std::int64_t>(l.stride);
    std::uint8_t* out = pixels.data() + y * l.width * 4;
    for (std::int64_t x = 0; x < l.width; ++x) {
      if (!ConvertPixel(l, row, x, out + x * 4)) return false;
    }
  }
  holder.pixels = std::move(pixels);
  holder.width = static_cast<int>(l.width);
  holder.height = static_cast<int>(l.height);
  // Even 32-bit images count as opaque, since their fourth byte is never read.
  holder.hasAlpha = false;
  return true;
}

bool LoadBmpBitmap(CHBitmap& holder, const ResourceFiles& files, std::string_view name) {
  const auto bytes = files.LoadFile(name);
  return bytes && DecodeBmpBitmap(*bytes, holder);
}
