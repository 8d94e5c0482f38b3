#include "ui/embedded_resource.h"

// Defined by the assembler object that includes res.zip. Weak, so that an executable without
// that object still links and sees null addresses.
extern "C" {
extern const char korvantis_res_zip_begin[] __attribute__((weak));
extern const char korvantis_res_zip_end[] __attribute__((weak));
}

std::span<const char> EmbeddedResourceArchive() {
  if (korvantis_res_zip_begin == nullptr || korvantis_res_zip_end == nullptr) return {};
  return {korvantis_res_zip_begin, korvantis_res_zip_end};
}
