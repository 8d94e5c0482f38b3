/*
 * Derives the one keystream block of the settings cipher through OpenSSL's AES-128 counter mode
 * and XORs data with it; each ApplySettingsCipher call computes the block once through
 * SettingsKeystream.
 */
#include "config/settings_cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace settings {
namespace {

template <size_t N>
std::array<unsigned char, N> ZeroPadded(std::string_view text) {
  // Value-initialised, so bytes past the text stay zero; text longer than N is cut to N bytes.
  std::array<unsigned char, N> out{};
  std::copy_n(text.begin(), std::min(text.size(), N), out.begin());
  return out;
}

}  // namespace

KeystreamBlock SettingsKeystream(std::string_view key, std::string_view counterPrefix) {
  const auto keyBytes = ZeroPadded<16>(key);
  const auto prefix = ZeroPadded<8>(counterPrefix);
  KeystreamBlock counter{};
  // The prefix fills the counter's first 8 bytes; the last 8 stay zero.
  std::copy(prefix.begin(), prefix.end(), counter.begin());

  // Counter mode over 16 zero bytes yields the keystream block itself.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  KeystreamBlock zeros{};
  KeystreamBlock keystream{};
  int written = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, keyBytes.data(), counter.data()) !=
          1 ||
      EVP_EncryptUpdate(ctx.get(), keystream.data(), &written, zeros.data(),
                        static_cast<int>(zeros.size())) != 1 ||
      written != static_cast<int>(keystream.size())) {
    // Any failure (no context, a refused init or a short output) ends in this exception rather
    // than a partial block.
    throw std::runtime_error("AES-128 counter mode is not available");
  }
  return keystream;
}

void ApplySettingsCipher(std::span<unsigned char> bytes, std::string_view key,
                         std::string_view counterPrefix) {
  const KeystreamBlock keystream = SettingsKeystream(key, counterPrefix);
  // Byte i uses keystream byte i mod 16, so every 16-byte chunk gets the same block, and applying
  // the cipher twice restores the bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= keystream[i % keystream.size()];
}

}  // namespace settings
