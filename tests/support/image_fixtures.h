#pragma once
// Small PNG and Windows bitmap files written byte by byte, so that tests can make every kind the
// decoders accept or refuse.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline void PutBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void AppendChunk(std::string& png, const char* type, const std::string& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  PutBe32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

struct PngShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 8;
  int colorType = 2;           // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::string rows{};          // raw samples, top row first, without filter bytes
  std::string palette{};       // PLTE: 3 bytes an entry
  std::string transparency{};  // tRNS, when not empty
};

// A PNG file of one IDAT chunk, every row with filter type 0.
inline std::string MakePng(const PngShape& shape) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBe32(header, shape.width);
  PutBe32(header, shape.height);
  header += static_cast<char>(shape.bitDepth);
  header += static_cast<char>(shape.colorType);
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  AppendChunk(png, "IHDR", header);
  if (!shape.palette.empty()) AppendChunk(png, "PLTE", shape.palette);
  if (!shape.transparency.empty()) AppendChunk(png, "tRNS", shape.transparency);
  std::string raw;
  const std::size_t stride = shape.height == 0 ? 0 : shape.rows.size() / shape.height;
  for (std::uint32_t y = 0; y < shape.height; ++y)
    raw += '\0' + shape.rows.substr(y * stride, stride);
  std::string packed(compressBound(raw.size()), '\0');
  uLongf packedSize = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(packedSize);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", "");
  return png;
}

struct BmpShape {
  int width = 0;
  int height = 0;  // negative: rows stored top-down
  int bitsPerPixel = 24;
  std::vector<std::uint32_t> palette{};  // 0xRRGGBB, for 8 bits per pixel and less
  std::vector<std::uint32_t> pixels{};   // 0xRRGGBB, or palette indexes; top row first
  std::uint32_t compression = 0;
};

// A Windows bitmap file with a BITMAPINFOHEADER, rows padded to 4 bytes.
inline std::string MakeBmp(const BmpShape& shape) {
  const int rows = shape.height < 0 ? -shape.height : shape.height;
  const std::size_t stride =
      (static_cast<std::size_t>(shape.width) * shape.bitsPerPixel + 31) / 32 * 4;
  std::string pixels(stride * rows, '\0');
  for (int y = 0; y < rows; ++y) {
    const int stored = shape.height < 0 ? y : rows - 1 - y;
    char* row = pixels.data() + stored * stride;
    for (int x = 0; x < shape.width; ++x) {
      const std::uint32_t v = shape.pixels[y * shape.width + x];
      if (shape.bitsPerPixel >= 24) {
        char* p = row + x * (shape.bitsPerPixel / 8);
        p[0] = static_cast<char>(v & 0xFF);
        p[1] = static_cast<char>((v >> 8) & 0xFF);
        p[2] = static_cast<char>((v >> 16) & 0xFF);
      } else if (shape.bitsPerPixel <= 8) {  // other depths stay zero
        const int bit = x * shape.bitsPerPixel;
        row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - shape.bitsPerPixel - bit % 8)));
      }
    }
  }
  std::string table;
  for (std::uint32_t c : shape.palette) PutLe(table, c, 4);  // blue, green, red, 0
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(table.size());
  std::string bmp = "BM";
  PutLe(bmp, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, offset, 4);
  PutLe(bmp, 40, 4);
  PutLe(bmp, static_cast<std::uint32_t>(shape.width), 4);
  PutLe(bmp, static_cast<std::uint32_t>(shape.height), 4);
  PutLe(bmp, 1, 2);
  PutLe(bmp, static_cast<std::uint32_t>(shape.bitsPerPixel), 2);
  PutLe(bmp, shape.compression, 4);
  PutLe(bmp, 0, 4);  // image size: may be 0 for uncompressed bitmaps
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, static_cast<std::uint32_t>(shape.palette.size()), 4);
  PutLe(bmp, 0, 4);
  return bmp + table + pixels;
}

}  // namespace testing_support
