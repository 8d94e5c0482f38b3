// ParseIdVersion on the text of "patch.id", "patch_new.id", "patch_mn.id" or "start.id", up to
// the size the reader takes from such a file. A version it finds must survive its own text form:
// the identity files are written with VersionText and read back with ParseIdVersion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "patch/identity_files.h"

namespace {
constexpr std::size_t kMaxIdentityBytes = 64 * 1024;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxIdentityBytes) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PatchVersion version = ParseIdVersion(text);
  if (version.value == 0) return 0;
  const std::string written = VersionText(version);
  fuzzing::Require(ParseIdVersion(written) == version,
                   "a version read back from its own text form is the same version");
  (void)VersionLabel(version);
  (void)version.NextBuild();
  return 0;
}
