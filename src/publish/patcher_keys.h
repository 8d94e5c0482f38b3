#pragma once
// The release keys a patcher executable carries, read from the file the way the patcher reads
// them when it runs: from its linked-in resource archive when it has one, else from the archive
// attached behind its image. A publisher that ships a patcher without the key that signs the
// release would turn every player who takes it into one who trusts anything.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

struct PatcherKeys {
  std::vector<std::string> keys;  // raw Ed25519 public keys of its "release.pub"; empty: none
  // An archive attached behind an executable that has a linked-in one: the patcher ignores it,
  // and with it any key it holds.
  bool ignoredAttachedArchive = false;
};

PatcherKeys ReadPatcherKeys(const std::filesystem::path& executable);

// Throws PublishError (kExitDataError) unless `executable` carries `rawKey` where the patcher
// will find it.
void RequirePatcherCarriesKey(const std::filesystem::path& executable, std::string_view rawKey);

// The raw public key of a private key's PEM.
std::string RawPublicKeyOf(const std::string& privatePem);

}  // namespace publish
