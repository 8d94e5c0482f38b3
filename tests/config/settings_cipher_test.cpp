/*
 * Settings are enciphered by XOR with a keystream built from AES-128 blocks of a fixed counter
 * prefix under a product key, so applying the cipher twice restores the text. XIni opens such a
 * file with a key, and OpenMainSettings reads the enciphered settings file in preference to the
 * plain one. An independent OpenSSL computation serves as the reference for the keystream.
 */
#include "config/settings_cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "config/main_settings.h"
#include "config/xini.h"
#include "support/temp_folder.h"

namespace {

using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

// Works on a copy and enciphers it in place. Because the cipher is an XOR, the same call also
// deciphers.
std::string Enciphered(std::string text) {
  auto* data = reinterpret_cast<unsigned char*>(text.data());
  settings::ApplySettingsCipher({data, text.size()}, product::kSettingsKey);
  return text;
}

TEST(SettingsCipher, EveryChunkIsXoredWithOneAesBlockOfThePrefixedCounter) {
  // The reference block, computed independently: AES-128-ECB of prefix followed by 8 zeros.
  unsigned char counter[16] = {};
  std::copy(product::kSettingsCounterPrefix.begin(), product::kSettingsCounterPrefix.end(),
            counter);
  unsigned char block[32];
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                               reinterpret_cast<const unsigned char*>(product::kSettingsKey.data()),
                               nullptr),
            1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, block, &n, counter, 16), 1);
  EVP_CIPHER_CTX_free(ctx);
  ASSERT_EQ(n, 16);

  // Zero plaintext makes the ciphertext equal to the keystream. Every byte i must equal block[i %
  // 16], so all three chunks use the one block.
  const std::string plain(40, '\0');  // 16 + 16 + 8: two whole chunks and a short one
  const std::string cipher = Enciphered(plain);
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(cipher[i]), block[i % 16]) << "byte " << i;
  }
}

TEST(SettingsCipher, AnEncipheredSettingsFileRoundTrips) {
  TempWorkingFolder folder;
  const std::string text = "[SERVER_INFO]\r\nADDRESS = patch.korvantis.example\r\nPORT = 8080\r\n";
  const std::string cipher = Enciphered(text);
  EXPECT_EQ(cipher.find("ADDRESS"), std::string::npos);
  EXPECT_EQ(Enciphered(cipher), text);

  WriteFile("patcherconfig.bin", cipher);
  XIni ini;
  // Opening with the right key returns 1 and the entries are readable; with another 16-character
  // key the same call returns 0.
  ASSERT_EQ(ini.OpenAES128Decryption(L"patcherconfig.bin", product::kSettingsKey), 1);
  EXPECT_EQ(ini.GetInt(L"SERVER_INFO", L"PORT", 0), 8080);
  EXPECT_EQ(ini.OpenAES128Decryption(L"patcherconfig.bin", "another key 1234"), 0);
}

// A key shorter than 16 bytes behaves as if padded with zero bytes, and text appended after the
// key changes nothing.
TEST(SettingsCipher, ShortKeysArePaddedWithZeroBytes) {
  EXPECT_EQ(settings::SettingsKeystream("abc"),
            settings::SettingsKeystream(std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)));
  EXPECT_EQ(settings::SettingsKeystream(std::string(product::kSettingsKey) + "ignored"),
            settings::SettingsKeystream(product::kSettingsKey));
}

// No file gives 0. A plain PatcherConfig.ini is read, but once an enciphered file exists under any
// case of its name, its PORT of 2 replaces the plain file's 1.
TEST(MainSettings, TheEncipheredFileWinsOverThePlainOne) {
  TempWorkingFolder folder;
  XIni ini;
  EXPECT_EQ(OpenMainSettings(ini), 0);

  WriteFile("PatcherConfig.ini", "[SERVER_INFO]\r\nPORT=1\r\n");
  ASSERT_EQ(OpenMainSettings(ini), 1);
  EXPECT_EQ(ini.GetInt(L"SERVER_INFO", L"PORT", 0), 1);

  WriteFile("PatcherConfig.BIN", Enciphered("[SERVER_INFO]\r\nPORT=2\r\n"));
  ASSERT_EQ(OpenMainSettings(ini), 1);
  EXPECT_EQ(ini.GetInt(L"SERVER_INFO", L"PORT", 0), 2);
}

}  // namespace
