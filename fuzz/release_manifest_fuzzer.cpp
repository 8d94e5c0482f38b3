// ParseReleaseManifest on "release.json" as the check server sends it, up to the size the patcher
// takes. The patcher reads a manifest only once its signature verified, but the operator's tool
// reads earlier manifests unverified, and a parser must hold either way. A manifest it accepts
// must write back to text that it reads as the same manifest; "release.sig" and the archives'
// indexes ("GameData.index.json", in the same JSON reader) are read alongside.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "patch/release/archive_index.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto signature = ParseReleaseSignature(text)) {
    fuzzing::Require(signature->size() == 64, "a signature is 64 bytes");
  }
  std::string indexError;
  if (const auto index = ParseArchiveIndex(text, indexError)) {
    std::string again;
    const auto reread = ParseArchiveIndex(SerializeArchiveIndex(*index), again);
    fuzzing::Require(reread && *reread == *index, "an index reads back as the same index");
  } else {
    fuzzing::Require(!indexError.empty(), "a refused index says why");
  }
  std::string error;
  const auto manifest = ParseReleaseManifest(text, error);
  fuzzing::Require(manifest.has_value() != !error.empty(), "a refusal says why, an acceptance not");
  if (!manifest) return 0;
  const std::string written = SerializeReleaseManifest(*manifest);
  std::string again;
  const auto reread = ParseReleaseManifest(written, again);
  fuzzing::Require(reread.has_value(), "a manifest reads back from its own text");
  fuzzing::Require(SerializeReleaseManifest(*reread) == written,
                   "a manifest read back is the same manifest");
  for (const ReleaseArchive& archive : manifest->archives) {
    fuzzing::Require(manifest->ArchiveOf(archive.version) == &archive,
                     "every archive is found by its version");
  }
  return 0;
}
