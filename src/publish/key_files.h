#pragma once
// The operator's release key pair on disk: "release.key", the private key in PKCS #8 PEM that
// only its owner may read, and "release.pub", the public key in PEM that the patcher carries.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

inline constexpr std::string_view kPrivateKeyName = "release.key";
inline constexpr std::string_view kPublicKeyName = "release.pub";

// Makes a fresh pair in `folder` (created when missing), the private key with mode 0600. Throws
// PublishError when either file exists already: a key that may have signed releases is never
// replaced by accident.
void WriteKeyPair(const std::filesystem::path& folder);

// The private key PEM of the file; throws PublishError when it cannot be read or holds no
// Ed25519 private key.
std::string ReadPrivateKey(const std::filesystem::path& path);

// The raw public keys of every PEM block of the file (one during a key's rotation, two while a
// new key is on its way); throws PublishError when it cannot be read or holds anything else.
std::vector<std::string> ReadPublicKeys(const std::filesystem::path& path);

}  // namespace publish
