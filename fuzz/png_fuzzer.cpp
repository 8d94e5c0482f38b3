// DecodePngBitmap on the PNG images of the skin (see image_decoder_check.h for what is checked).

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image_decoder_check.h"
#include "ui/image/png_bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::CheckImageDecoder(&DecodePngBitmap, data, size);
}
