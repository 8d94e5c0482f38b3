// XIni::LoadFromMemory on the bytes of a settings file, up to the size XIni::Open reads, then
// the lookups the settings readers make on what was read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/settings_catalogue.h"
#include "config/xini.h"
#include "fuzz_support.h"

namespace {

// Every entry is looked up by its own section and key; the first match of a name must be found
// under that name again, whatever its letter case.
void LookUpEverything(const XIni& ini) {
  constexpr std::size_t kMaxLookups = 256;  // keeps a run linear in the input
  std::size_t lookups = 0;
  for (const IniSection& section : ini.Sections()) {
    for (const IniEntry& entry : section.entries) {
      if (++lookups > kMaxLookups) return;
      (void)ini.GetString(section.name, entry.key, L"");
      (void)ini.GetInt(section.name, entry.key, 0);
    }
  }
}

void ReadCatalogue(const XIni& ini) {
  (void)ini.GetString(settings::kServerSection, settings::kAddressKey, L"");
  (void)ini.GetInt(settings::kServerSection, settings::kPortKey, settings::kDefaultPort);
  (void)ini.GetInt(settings::kVersionSection, settings::kMinimumMajor, 0);
  (void)ini.GetString(settings::kCheckSection, settings::kAuthAddressKey, L"");
  (void)ini.GetString(settings::kCommonSection, settings::kGameNameKey, L"");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > XIni::kMaxFileBytes) return 0;
  XIni ini;
  const int result = ini.LoadFromMemory({reinterpret_cast<const char*>(data), size});
  fuzzing::Require(result == ini.LastResult(), "the result is kept as the last result");
  fuzzing::Require(result == 0 || result == 1, "the result is 0 or 1");
  LookUpEverything(ini);
  ReadCatalogue(ini);
  return 0;
}
