/*
 * Tests the PNG and BMP decoders and CreateImage, which picks one of them from a file name. Each
 * decode writes into a CHBitmap first marked with values no decoder would produce, so a test can
 * tell whether the decoder wrote anything. Successful PNG decodes must give four bytes per pixel
 * in blue, green, red, alpha order with hasAlpha set. BMP decodes give the same order with alpha
 * 255 and hasAlpha clear. Every refused input must leave the marked holder exactly as it was.
 */
#include <gtest/gtest.h>

#include "support/image_fixtures.h"
#include "support/memory_resources.h"
#include "ui/image/bmp_bitmap.h"
#include "ui/image/create_image.h"
#include "ui/image/png_bitmap.h"

namespace {

using testing_support::BmpShape;
using testing_support::MakeBmp;
using testing_support::MakePng;
using testing_support::PngShape;

using Pixels = std::vector<std::uint8_t>;

// A holder that a decoder which forgets to write, or writes on refusal, does not match.
CHBitmap Marked() {
  // Four pixel bytes and a negative size, which no successful decode of these inputs produces.
  CHBitmap holder;
  holder.pixels = {1, 2, 3, 4};
  holder.width = holder.height = -7;
  return holder;
}

// Each source pixel's red, green and blue bytes come out reversed with an alpha byte appended;
// colour kinds with no alpha of their own get 255.
TEST(PngBitmap, DecodesColourKindsToBlueGreenRedAlphaTopRowFirst) {
  struct Case {
    const char* name;
    PngShape shape;
    Pixels expected;  // blue, green, red, alpha
  } cases[] = {
      {"RGB gets alpha 255",
       {.width = 2,
        .height = 2,
        .colorType = 2,
        .rows = std::string("\xC8\x64\x32\x01\x02\x03\x0A\x0B\x0C\x00\x00\xFF", 12)},
       {0x32, 0x64, 0xC8, 255, 3, 2, 1, 255, 0x0C, 0x0B, 0x0A, 255, 0xFF, 0, 0, 255}},
      {"RGBA keeps straight alpha",
       {.width = 2,
        .height = 1,
        .colorType = 6,
        .rows = std::string("\xC8\x64\x32\x80\x10\x20\x30\x00", 8)},
       {0x32, 0x64, 0xC8, 0x80, 0x30, 0x20, 0x10, 0}},
      {"palette with transparency chunk",
       {.width = 3,
        .height = 1,
        .colorType = 3,
        .rows = std::string("\x00\x01\x02", 3),
        .palette = std::string("\xFF\x00\xFF\x10\x20\x30\x40\x50\x60", 9),
        .transparency = std::string("\x00\x7F", 2)},
       {0xFF, 0, 0xFF, 0, 0x30, 0x20, 0x10, 0x7F, 0x60, 0x50, 0x40, 255}},
      {"palette without transparency",
       {.width = 1,
        .height = 2,
        .colorType = 3,
        .rows = std::string("\x01\x00", 2),
        .palette = "\x01\x02\x03\x04\x05\x06"},
       {6, 5, 4, 255, 3, 2, 1, 255}},
      {"RGB colour key",
       {.width = 2,
        .height = 1,
        .colorType = 2,
        .rows = std::string("\xFF\x00\xFF\x01\x02\x03", 6),
        .transparency = std::string("\x00\xFF\x00\x00\x00\xFF", 6)},
       {0xFF, 0, 0xFF, 0, 3, 2, 1, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHBitmap holder = Marked();
    // MakePng builds the file from the shape; the decoder must take width and height from the
    // header and set hasAlpha even for images that carry no alpha.
    ASSERT_TRUE(DecodePngBitmap(MakePng(c.shape), holder));
    EXPECT_EQ(holder.width, static_cast<int>(c.shape.width));
    EXPECT_EQ(holder.height, static_cast<int>(c.shape.height));
    EXPECT_TRUE(holder.hasAlpha);
    // In the palette case, entries past the end of the transparency chunk stay opaque. In the
    // colour-key case, only the pixel matching the key colour gets alpha 0.
    EXPECT_EQ(holder.pixels, c.expected);
  }
}

TEST(PngBitmap, RefusesOtherKindsAndDamagedFiles) {
  // A valid image to cut and damage below; colorType is left to MakePng's default.
  const std::string good = MakePng({.width = 2, .height = 2, .rows = std::string(12, '\x40')});
  std::string badCrc = good;
  // The PNG signature is 8 bytes and IHDR holds 4 length, 4 type and 13 data bytes, so byte 8 + 4
  // + 4 + 13 = 29 is the first byte of the IHDR CRC.
  badCrc[29] = static_cast<char>(badCrc[29] ^ 1);  // the IHDR checksum
  const std::string idat = "IDAT";
  // Position of the IDAT chunk type, so that a cut 10 bytes later keeps the type but truncates the
  // image data.
  const std::size_t idatAt = good.find(idat);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"grey", MakePng({.width = 1, .height = 1, .colorType = 0, .rows = "\x10"})},
      {"grey with alpha",
       MakePng({.width = 1, .height = 1, .colorType = 4, .rows = std::string("\x10\x20", 2)})},
      {"16-bit RGB",
       MakePng({.width = 1, .height = 1, .bitDepth = 16, .rows = std::string(6, '\x01')})},
      {"4-bit palette", MakePng({.width = 2,
                                 .height = 1,
                                 .bitDepth = 4,
                                 .colorType = 3,
                                 .rows = "\x01",
                                 .palette = "\x01\x02\x03\x04\x05\x06"})},
      {"not a PNG", "GIF89a........"},
      {"signature only", good.substr(0, 8)},
      {"header cut short", good.substr(0, 20)},
      {"image data cut short", good.substr(0, idatAt + 10)},
      {"header checksum", badCrc},
      {"wider than the limit", MakePng({.width = kMaxImageSide + 1,
                                        .height = 1,
                                        .rows = std::string(3 * (kMaxImageSide + 1), '\0')})},
      {"more pixels than the limit",
       MakePng({.width = 3000,
                .height = 3000,
                .rows = std::string(std::size_t{3000} * 3000 * 3, '\0')})},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHBitmap holder = Marked();
    // Colour kinds or depths the decoder does not support are refused just like damaged files.
    EXPECT_FALSE(DecodePngBitmap(c.bytes, holder));
    // A refusal must leave the pixels and size as Marked() set them, so no partial result leaks
    // out.
    EXPECT_EQ(holder.pixels, (Pixels{1, 2, 3, 4}));
    EXPECT_EQ(holder.width, -7);
  }
}

// The same two-colour image is encoded at each depth and in both row orders, and every combination
// must decode to the one expected buffer.
TEST(BmpBitmap, DecodesEveryDepthInBothRowOrders) {
  // Two colours, 3 × 2 pixels: rows of 3 pixels exercise the row padding of every depth.
  const std::uint32_t orange = 0xFF9900;
  const std::uint32_t navy = 0x102040;
  const std::vector<std::uint32_t> image = {orange, navy, orange, navy, navy, orange};
  std::vector<std::uint32_t> indexes;
  // Palette depths store indexes; the palette below puts navy at 0 and orange at 1, so orange maps
  // to 1.
  for (std::uint32_t c : image) indexes.push_back(c == orange ? 1 : 0);
  // Output is blue, green, red, 255 per pixel, top row first. Orange 0xFF9900 becomes 00 99 FF FF.
  const Pixels expected = {0x00, 0x99, 0xFF, 255, 0x40, 0x20, 0x10, 255, 0x00, 0x99, 0xFF, 255,
                           0x40, 0x20, 0x10, 255, 0x40, 0x20, 0x10, 255, 0x00, 0x99, 0xFF, 255};
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << (topDown ? "top-down" : "bottom-up"));
      // A negative height marks a top-down bitmap; the decoder must still report a positive height
      // of 2.
      BmpShape shape{.width = 3, .height = topDown ? -2 : 2, .bitsPerPixel = bits};
      shape.pixels = bits <= 8 ? indexes : image;
      if (bits <= 8) shape.palette = {navy, orange};
      CHBitmap holder = Marked();
      ASSERT_TRUE(DecodeBmpBitmap(MakeBmp(shape), holder));
      EXPECT_EQ(holder.width, 3);
      EXPECT_EQ(holder.height, 2);
      // No BMP depth sets hasAlpha, 32 bits included.
      EXPECT_FALSE(holder.hasAlpha);
      EXPECT_EQ(holder.pixels, expected);
    }
  }
}

TEST(BmpBitmap, RefusesWhatItCannotDecodeSafely) {
  const BmpShape good{.width = 2,
                      .height = 2,
                      .bitsPerPixel = 8,
                      .palette = {0x000000, 0xFFFFFF},
                      .pixels = {0, 1, 1, 0}};
  const std::string goodBytes = MakeBmp(good);
  BmpShape badIndex = good;
  // Index 5 points past the two-entry palette.
  badIndex.pixels = {0, 1, 5, 0};
  BmpShape compressed = good;
  compressed.compression = 1;
  std::string hugeWidth = goodBytes;
  // Offset 18 is the width field of the info header that follows the 14-byte file header; these
  // little-endian bytes make the width 65536.
  hugeWidth.replace(18, 4, std::string("\x00\x00\x01\x00", 4));
  std::string offsetPastEnd = goodBytes;
  // Offset 10 holds the offset of the pixel data; these bytes make it 65535, past the end of this
  // small file.
  offsetPastEnd.replace(10, 4, std::string("\xFF\xFF\x00\x00", 4));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"colour index outside the table", MakeBmp(badIndex)},
      {"run-length compressed", MakeBmp(compressed)},
      {"pixel data cut short", goodBytes.substr(0, goodBytes.size() - 3)},
      {"wider than the limit", hugeWidth},
      {"pixel data offset past the end", offsetPastEnd},
      {"zero width", MakeBmp({.width = 0, .height = 2, .bitsPerPixel = 24})},
      {"16 bits per pixel", MakeBmp({.width = 1, .height = 1, .bitsPerPixel = 16, .pixels = {0}})},
      {"not a bitmap", std::string(60, 'x')},
      {"header cut short", goodBytes.substr(0, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHBitmap holder = Marked();
    EXPECT_FALSE(DecodeBmpBitmap(c.bytes, holder));
    EXPECT_EQ(holder.pixels, (Pixels{1, 2, 3, 4}));
  }
}

TEST(CreateImage, ChoosesTheDecoderByACaseSensitivePngInTheName) {
  testing_support::MemoryResources files;
  // Pixel bytes of a one-pixel RGB image.
  const std::string png = MakePng({.width = 1, .height = 1, .rows = "\x01\x02\x03"});
  files.files["bg.png"] = png;
  files.files["BG.PNG"] = png;
  files.files["frame.bmp"] = MakeBmp({.width = 1, .height = 1, .pixels = {0x010203}});
  // Named to contain "png" while holding bitmap bytes.
  files.files["frame.png.bmp"] = files.files["frame.bmp"];

  const auto fromPng = CreateImage(files, "bg.png");
  ASSERT_NE(fromPng, nullptr);
  EXPECT_TRUE(fromPng->hasAlpha);
  // The returned image starts at position 0.
  EXPECT_EQ(fromPng->x, 0);
  const auto fromBmp = CreateImage(files, "frame.bmp");
  ASSERT_NE(fromBmp, nullptr);
  EXPECT_FALSE(fromBmp->hasAlpha);
  // An upper-case name does not select the PNG decoder, so the PNG bytes go to the bitmap decoder,
  // which refuses them.
  EXPECT_EQ(CreateImage(files, "BG.PNG"), nullptr);         // a PNG read as a bitmap file
  // "png" anywhere in the name selects the PNG decoder, even ahead of a ".bmp" ending.
  EXPECT_EQ(CreateImage(files, "frame.png.bmp"), nullptr);  // a bitmap file read as a PNG
  EXPECT_EQ(CreateImage(files, "missing.png"), nullptr);
}

}  // namespace
