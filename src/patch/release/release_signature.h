#pragma once
// Checking a fetched "release.json" against its detached "release.sig" and the public keys the
// patcher trusts. Shared by the patcher and by `patcher-publish verify`.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/release/release_manifest.h"

// "release.sig": the 64-byte signature in base64, with or without a line break after it.
std::string FormatReleaseSignature(std::string_view signature);
std::optional<std::string> ParseReleaseSignature(std::string_view text);

// The manifest when `signatureFile` is the signature of exactly `json` by one of `rawKeys`, the
// manifest parses, names `product` and has not expired at `now`. Otherwise nothing, with the
// reason in `refusal` (words for the status line: "the signature matches no release key").
// `signingKey`, when given, receives the key that signed.
std::optional<ReleaseManifest> VerifyReleaseManifest(const std::vector<std::string>& rawKeys,
                                                     std::string_view json,
                                                     std::string_view signatureFile,
                                                     std::string_view product, std::time_t now,
                                                     std::string& refusal,
                                                     std::string* signingKey = nullptr);
