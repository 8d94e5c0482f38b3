// XIni::OpenAES128Decryption on an enciphered main settings file ("patcherconfig.bin") with the
// product's settings key: the file is written as the input gives it, and read as the start-up
// reads it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "common/product_constants.h"
#include "common/settings_catalogue.h"
#include "config/xini.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  // The start-up reads the file by its relative name in the game folder, its working directory.
  fuzzing::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte beyond the limit shows that a longer file is refused, not cut.
  if (size > XIni::kMaxFileBytes + 1) return 0;
  {
    std::ofstream out(std::filesystem::path(settings::kMainFileEnciphered),
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  XIni ini;
  const int result = ini.OpenAES128Decryption(settings::kMainFileEnciphered, product::kSettingsKey);
  fuzzing::Require(result == 0 || result == 1, "the result is 0 or 1");
  if (size == 0 || size > XIni::kMaxFileBytes) {
    fuzzing::Require(result == 0 && ini.Sections().empty(),
                     "an empty or oversized file is refused with nothing read");
  }
  (void)ini.GetString(settings::kServerSection, settings::kAddressKey, L"");
  (void)ini.GetInt(settings::kServerSection, settings::kPortKey, settings::kDefaultPort);
  return 0;
}
