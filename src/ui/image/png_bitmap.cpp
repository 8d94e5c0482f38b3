/*
 * Decodes PNG data held in memory into a CHBitmap through libpng. DecodePngBitmap checks the
 * signature, lets a ReadStruct own the libpng structures and feeds libpng from a MemoryInput
 * cursor. ReadHeader sets transformations that make every row four bytes per pixel, blue first,
 * and ReadRows fills a buffer sized from the header. A libpng error jumps back into whichever of
 * those two functions set the target, and that function then returns false.
 */
#include "ui/image/png_bitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "ui/resource_files.h"

namespace {

// The signature is checked before libpng runs, so reading starts past these bytes.
constexpr std::size_t kSignatureSize = 8;

struct MemoryInput {
  const char* data;
  std::size_t size;
  std::size_t at;
};

// Hands libpng the next `length` bytes. A request beyond the end raises a libpng error instead of
// reading past the buffer; `at` never exceeds `size`, so the subtraction cannot wrap.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->at) png_error(png, "truncated");
  std::memcpy(out, in->data + in->at, length);
  in->at += length;
}

// Jumps to the target set by ReadHeader or ReadRows, which then return false.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// libpng reports errors with a long jump. The two functions that set the jump target hold no
// object with a destructor, so the jump skips nothing that needs cleaning up.

// Reads the header, checks the kind, and sets the transformations to blue-green-red-alpha.
bool ReadHeader(png_structp png, png_infop info, Header& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, kSignatureSize);
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int channels = png_get_channels(png, info);
  // Grey images fail either the channel check (grey with alpha has 2 channels) or the colour-mask
  // check; palette images have 1 channel and pass.
  if (png_get_bit_depth(png, info) != 8) return false;
  if (channels != 1 && channels != 3 && channels != 4) return false;
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) return false;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTransparency) png_set_tRNS_to_alpha(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
    // Only opaque RGB needs a filler byte; palette and tRNS images gain alpha from the
    // transformations above.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Every accepted kind must now yield 4 bytes per pixel; for example, width 100 must give 400 row
  // bytes.
  return png_get_rowbytes(png, info) == std::size_t{header.width} * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

class ReadStruct {
 public:
  ReadStruct()
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {
    // Makes libpng itself refuse images wider or taller than kMaxImageSide.
    if (png_) png_set_user_limits(png_, kMaxImageSide, kMaxImageSide);
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

}  // namespace

bool DecodePngBitmap(std::span<const char> bytes, CHBitmap& holder) {
  if (bytes.size() < kSignatureSize ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureSize) != 0) {
    return false;
  }
  ReadStruct read;
  if (read.info() == nullptr) return false;
  MemoryInput input{bytes.data(), bytes.size(), kSignatureSize};
  png_set_read_fn(read.png(), &input, ReadFromMemory);

  Header header;
  if (!ReadHeader(read.png(), read.info(), header)) return false;
  // The side limits alone allow 4096 × 4096 = 16,777,216 pixels, which is above kMaxImagePixels
  // (4,194,304) and is refused here before any allocation.
  if (std::int64_t{header.width} * header.height > kMaxImagePixels) return false;

  const std::size_t stride = std::size_t{header.width} * 4;
  std::vector<std::uint8_t> pixels(stride * header.height);
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels.data() + y * stride;
  if (!ReadRows(read.png(), rows.data())) return false;

  // Reached only on success, so refused input leaves holder as it was; x and y are never touched.
  holder.pixels = std::move(pixels);
  holder.width = static_cast<int>(header.width);
  holder.height = static_cast<int>(header.height);
  holder.hasAlpha = true;
  return true;
}

bool LoadPngBitmap(const ResourceFiles& files, std::string_view name, CHBitmap& holder) {
  const auto bytes = files.LoadFile(name);
  return bytes && !bytes->empty() && DecodePngBitmap(*bytes, holder);
}
