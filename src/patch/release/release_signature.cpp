/*
 * Writes and reads the detached signature file, and checks a manifest against it in a fixed order:
 * the signature's shape, then a key match over the exact bytes, then parsing, product and expiry.
 * Each refusal leaves its reason in `refusal`.
 */
#include "patch/release/release_signature.h"

#include <algorithm>

#include "platform/signature.h"

std::string FormatReleaseSignature(std::string_view signature) {
  return platform::Base64Encode(signature) + "\n";
}

std::optional<std::string> ParseReleaseSignature(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  auto signature = platform::Base64Decode(text);
  // An Ed25519 signature is 64 bytes, so a decoding of any other length counts as no signature.
  if (!signature || signature->size() != 64) return std::nullopt;
  return signature;
}

std::optional<ReleaseManifest> VerifyReleaseManifest(
    const std::vector<std::string>& rawKeys, std::string_view json, std::string_view signatureFile,
    std::string_view product, std::time_t now, std::string& refusal, std::string* signingKey) {
  const auto signature = ParseReleaseSignature(signatureFile);
  if (!signature) {
    refusal = "\"release.sig\" holds no signature";
    return std::nullopt;
  }
  const auto key = std::find_if(rawKeys.begin(), rawKeys.end(), [&](const std::string& raw) {
    return platform::VerifyEd25519(raw, json, *signature);
  });
  // Nothing of an unsigned document is read, not even to say what is wrong with it.
  if (key == rawKeys.end()) {
    refusal = "the signature of \"release.json\" matches no release key";
    return std::nullopt;
  }
  std::string fault;
  auto manifest = ParseReleaseManifest(json, fault);
  if (!manifest) {
    refusal = "\"release.json\" is unreadable: " + fault;
    return std::nullopt;
  }
  if (manifest->product != product) {
    refusal = "\"release.json\" is a release of " + manifest->product;
    return std::nullopt;
  }
  // A manifest whose expiry equals `now` already counts as expired.
  if (manifest->expires <= now) {
    refusal = "\"release.json\" expired on " + FormatUtcTime(manifest->expires);
    return std::nullopt;
  }
  if (signingKey != nullptr) *signingKey = *key;
  return manifest;
}
