// DecodeBmpBitmap on the Windows bitmap files of the skin (see image_decoder_check.h for what is
// checked).

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image_decoder_check.h"
#include "ui/image/bmp_bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::CheckImageDecoder(&DecodeBmpBitmap, data, size);
}
