/*
 * Reads the release keys of a patcher executable by handing its linked-in section to the patcher's
 * own CFileSystem and asking ReadReleaseKeys. It refuses an executable that lacks a given key, or
 * whose attached archive that reader ignores. RawPublicKeyOf derives the raw key to look for from
 * a private key's PEM.
 */
#include "publish/patcher_keys.h"

#include <algorithm>

#include "patch/release/release_check.h"
#include "platform/executable_image.h"
#include "platform/signature.h"
#include "publish/publish_error.h"
#include "ui/embedded_resource.h"
#include "ui/file_system.h"

namespace fs = std::filesystem;

namespace publish {

PatcherKeys ReadPatcherKeys(const fs::path& executable) {
  const auto linked = platform::ExecutableSection(executable, kEmbeddedResourceSection,
                                                  CFileSystem::kMaxAttachedBytes);
  // A missing section becomes an empty string, so Init is always called with both the file and
  // whatever linked data there is.
  const std::string embedded = linked.value_or(std::string());
  // The patcher's own reader, so that what counts here is what counts when it runs.
  CFileSystem resources;
  resources.Init(executable, embedded);
  PatcherKeys result;
  // Keys that cannot be read become an empty list, which the lookup in RequirePatcherCarriesKey
  // then finds no key in.
  result.keys = ReadReleaseKeys(resources).value_or(std::vector<std::string>{});
  result.ignoredAttachedArchive = resources.ignoresAttachedData();
  return result;
}

void RequirePatcherCarriesKey(const fs::path& executable, std::string_view rawKey) {
  const PatcherKeys carried = ReadPatcherKeys(executable);
  if (carried.ignoredAttachedArchive) {
    throw PublishError(kExitDataError,
                       executable.string() +
                           " has resources linked in and data attached behind it, which the "
                           "patcher ignores; attach the skin with its keys to an unskinned "
                           "patcher instead");
  }
  // The raw key must equal one carried key byte for byte; an empty list always refuses.
  if (std::find(carried.keys.begin(), carried.keys.end(), rawKey) == carried.keys.end()) {
    throw PublishError(kExitDataError,
                       executable.string() +
                           " does not carry the key that signs this release in its "
                           "\"release.pub\"; players who took it would trust anything");
  }
}

std::string RawPublicKeyOf(const std::string& privatePem) {
  const auto pem = platform::PublicPemOf(privatePem);
  const auto keys = pem ? platform::ReadEd25519PublicKeys(*pem) : std::nullopt;
  // Exactly one key must come out of the derived public PEM; none or several refuse.
  if (!keys || keys->size() != 1)
    throw PublishError(kExitDataError, "the private key has no Ed25519 public half");
  return keys->front();
}

}  // namespace publish
