#pragma once
// The cipher of the enciphered main settings file: AES-128 in counter mode with the counter block
// rebuilt for every 16-byte chunk, so that every chunk is XORed with the same keystream block,
// AES-128(key, counter prefix followed by 8 zero bytes). The operation is its own inverse.

#include <array>
#include <span>
#include <string_view>

#include "common/product_constants.h"

namespace settings {

using KeystreamBlock = std::array<unsigned char, 16>;

// The one keystream block. `key` contributes its first 16 bytes, zero-padded when shorter;
// `counterPrefix` its first 8, likewise.
KeystreamBlock SettingsKeystream(std::string_view key,
                                 std::string_view counterPrefix = product::kSettingsCounterPrefix);

// Enciphers or deciphers `bytes` in place.
void ApplySettingsCipher(std::span<unsigned char> bytes, std::string_view key,
                         std::string_view counterPrefix = product::kSettingsCounterPrefix);

}  // namespace settings
