/*
 * Checks CRijndael against the FIPS-197 single-block answers, the SP 800-38A CBC vectors and
 * OpenSSL's AES-CBC on random data, then covers the built-in key pair, chain resets and the exact
 * error texts. The helpers build byte vectors from hex or text, key a cipher with a given chain
 * value, and run Encrypt or Decrypt into buffers filled beforehand. The chain value carries over
 * from one call to the next, so tests call ResetChain before they start a new message with the
 * same cipher.
 */
#include "patch/crypto/rijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/product_constants.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time; an odd last digit is dropped and a non-hex pair makes stoi
// throw.
Bytes FromHex(std::string_view hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

Bytes FromText(std::string_view text) {
  return {text.begin(), text.end()};
}

// Copies the first block-size bytes, so the caller must pass at least that many.
CRijndael::Block ToBlock(const Bytes& bytes) {
  CRijndael::Block block{};
  std::copy_n(bytes.begin(), block.size(), block.begin());
  return block;
}

CRijndael Keyed(const Bytes& key, const Bytes& chain) {
  CRijndael cipher;
  // The key length in bytes is the size of the given key; MakeKey refuses lengths other than 16,
  // 24 or 32.
  cipher.MakeKey(key, ToBlock(chain), static_cast<int>(key.size()));
  return cipher;
}

Bytes Encrypted(CRijndael& cipher, const Bytes& plain) {
  // The 0xAA fill makes an output that was not fully written differ from the real result.
  Bytes out(plain.size(), 0xAA);
  cipher.Encrypt(plain, out);
  return out;
}

Bytes Decrypted(CRijndael& cipher, const Bytes& encrypted) {
  Bytes out(encrypted.size(), 0xAA);
  cipher.Decrypt(encrypted, out);
  return out;
}

// AES-CBC without padding through OpenSSL, the reference implementation.
Bytes OpenSslCbc(const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
  // Key sizes 16 and 24 pick AES-128 and AES-192; any other size falls through to AES-256.
  const EVP_CIPHER* type = key.size() == 16   ? EVP_aes_128_cbc()
                           : key.size() == 24 ? EVP_aes_192_cbc()
                                              : EVP_aes_256_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // The buffer leaves one block more than the input, as the update call may write; with padding
  // off the output is exactly the input's length after the resize below.
  Bytes out(in.size() + 16);
  int n = 0;
  int last = 0;
  // With padding off, an input that is not whole blocks makes the final call fail, and this
  // throws.
  if (EVP_CipherInit_ex(ctx.get(), type, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &last) != 1) {
    throw std::runtime_error("OpenSSL AES-CBC failed");
  }
  out.resize(static_cast<size_t>(n) + static_cast<size_t>(last));
  return out;
}

// FIPS-197 appendix B and C: one block with each key length.
TEST(Rijndael, MatchesTheFips197KnownAnswers) {
  struct Case {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
    int rounds;
  } cases[] = {
      {"B, AES-128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32", 10},
      {"C.1, AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"C.2, AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"C.3, AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The known answers are raw AES of one block, so EncryptBlock must not mix the chain value
    // into them.
    CRijndael cipher = Keyed(FromHex(c.key), Bytes(16, 0));
    // The round count follows the key length: 16, 24 and 32 bytes give 10, 12 and 14 rounds.
    EXPECT_EQ(cipher.Rounds(), c.rounds);
    EXPECT_EQ(cipher.BlockSize(), 16);

    CRijndael::Block out{};
    cipher.EncryptBlock(ToBlock(FromHex(c.plain)), out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), FromHex(c.cipher));
    cipher.DecryptBlock(out, out);  // in place
    EXPECT_EQ(Bytes(out.begin(), out.end()), FromHex(c.plain));
  }
}

// NIST SP 800-38A F.2.5 and F.2.6: CBC-AES256, four blocks.
TEST(Rijndael, MatchesTheSp800_38aCbcAes256Vectors) {
  const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const Bytes expected = FromHex(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

  CRijndael cipher = Keyed(key, iv);
  EXPECT_EQ(Encrypted(cipher, plain), expected);
  // After encrypting, the chain holds the last cipher block, so it is put back to the initial
  // value before decrypting.
  cipher.ResetChain();
  EXPECT_EQ(Decrypted(cipher, expected), plain);

  // The chain runs on across calls: block by block gives the same as all at once.
  cipher.ResetChain();
  Bytes pieces;
  // Four separate 16-byte calls; each one chains from the cipher block that the call before it
  // produced.
  for (size_t offset = 0; offset < plain.size(); offset += 16) {
    const Bytes block =
        Encrypted(cipher, Bytes(plain.begin() + offset, plain.begin() + offset + 16));
    pieces.insert(pieces.end(), block.begin(), block.end());
  }
  EXPECT_EQ(pieces, expected);

  // In place, both ways.
  cipher.ResetChain();
  Bytes buffer = plain;
  cipher.Encrypt(buffer, buffer);
  EXPECT_EQ(buffer, expected);
  cipher.ResetChain();
  cipher.Decrypt(buffer, buffer);
  EXPECT_EQ(buffer, plain);
}

TEST(Rijndael, AgreesWithOpenSslOnRandomData) {
  // A fixed seed makes every run draw the same keys, chain values and data.
  std::mt19937 random(20240611);
  const auto randomBytes = [&random](size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
  };
  for (size_t keyLength : {16, 24, 32}) {
    // Every length is a whole number of blocks, as Encrypt requires; the largest is one block past
    // 65536 bytes.
    for (size_t length : {16, 32, 48, 272, 4096, 65536 + 16}) {
      SCOPED_TRACE("key " + std::to_string(keyLength) + ", " + std::to_string(length) + " bytes");
      const Bytes key = randomBytes(keyLength);
      const Bytes iv = randomBytes(16);
      const Bytes plain = randomBytes(length);
      CRijndael cipher = Keyed(key, iv);
      const Bytes encrypted = Encrypted(cipher, plain);
      EXPECT_EQ(encrypted, OpenSslCbc(key, iv, plain, true));
      cipher.ResetChain();
      EXPECT_EQ(Decrypted(cipher, encrypted), plain);
      // OpenSSL's decryption of this cipher's output also has to give the plain text back.
      EXPECT_EQ(OpenSslCbc(key, iv, encrypted, false), plain);
    }
  }
}

// The peer of the session-key exchange uses plain AES-CBC with the built-in key and chain value.
TEST(Rijndael, TheBuiltInKeyIsStandardAesCbcWithTheBuiltInChainValue) {
  const Bytes key = FromText(product::kRijndaelKey);
  const Bytes iv = FromText(product::kRijndaelChain);
  const Bytes plain = FromText("three blocks of text under the built-in key pair");
  ASSERT_EQ(plain.size(), 48U);
  for (int keyLength : {32, 24, 16}) {
    SCOPED_TRACE(keyLength);
    CRijndael cipher;
    // MakeKey with only a length keys from the first keyLength bytes of the built-in key and uses
    // the built-in chain value, as the OpenSSL side is given here.
    cipher.MakeKey(keyLength);
    EXPECT_EQ(cipher.KeyLength(), keyLength);
    EXPECT_EQ(Encrypted(cipher, plain),
              OpenSslCbc(Bytes(key.begin(), key.begin() + keyLength), iv, plain, true));
  }
}

TEST(Rijndael, ResetChainRestartsFromTheInitialChainValue) {
  CRijndael cipher;
  cipher.MakeKey(32);
  const Bytes plain = FromText("sixteen bytes!!!");
  // Encrypted from the fresh chain that MakeKey set up.
  const Bytes first = Encrypted(cipher, plain);

  // Without a reset the chain value is the last cipher block, not the initial one.
  const Bytes second = Encrypted(cipher, plain);
  EXPECT_NE(second, first);
  // Decrypting now would chain from the last cipher block instead of the initial value, so the
  // first block comes back wrong.
  EXPECT_NE(Decrypted(cipher, first), plain);

  cipher.ResetChain();
  EXPECT_EQ(Decrypted(cipher, first), plain);
  cipher.ResetChain();
  EXPECT_EQ(Encrypted(cipher, plain), first);

  // MakeKey starts a fresh chain as well.
  Encrypted(cipher, plain);
  // A second MakeKey puts the chain back to the start, so the output equals first again.
  cipher.MakeKey(32);
  EXPECT_EQ(Encrypted(cipher, plain), first);
}

// Every refused call throws with an exact text. Before a key is made, a refusal leaves the object
// uninitialised; after MakeKey, a refusal changes neither the key, the chain nor the output
// buffer.
TEST(Rijndael, RefusesBadUseWithTheExactTextsAndChangesNothing) {
  const Bytes key32 = FromText(product::kRijndaelKey);
  const CRijndael::Block chain{};
  struct Case {
    const char* expected;
    std::function<void(CRijndael&)> call;
  } beforeMakeKey[] = {
      {"Incorrect key length", [](CRijndael& c) { c.MakeKey(20); }},
      {"Incorrect key length", [](CRijndael& c) { c.MakeKey(0); }},
      {"Incorrect key length", [](CRijndael& c) { c.MakeKey(64); }},
      {"Incorrect key length",  // fewer key bytes than asked for: no read past the key
       [&](CRijndael& c) {
         // Only 16 key bytes are given for a length of 24; the call is refused instead of reading
         // the 8 missing bytes.
         c.MakeKey({key32.data(), 16}, chain, 24);
       }},
      {"Empty key", [&](CRijndael& c) { c.MakeKey({}, chain, 32); }},
      {"Object not Initialized",
       [](CRijndael& c) {
         Bytes b(16);
         c.Encrypt(b, b);
       }},
      {"Object not Initialized",
       [](CRijndael& c) {
         Bytes b(16);
         c.Decrypt(b, b);
       }},
      {"Object not Initialized",
       [](CRijndael& c) {
         CRijndael::Block b{};
         c.EncryptBlock(b, b);
       }},
      {"Object not Initialized",
       [](CRijndael& c) {
         CRijndael::Block b{};
         c.DecryptBlock(b, b);
       }},
  };
  // Each case gets a fresh cipher, so no earlier case can have initialised it.
  for (const auto& c : beforeMakeKey) {
    SCOPED_TRACE(c.expected);
    CRijndael cipher;
    try {
      c.call(cipher);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
    EXPECT_FALSE(cipher.IsInitialised());
  }

  const Bytes block = FromText("sixteen bytes!!!");
  CRijndael reference;
  reference.MakeKey(32);
  // Encrypted from a fresh chain under the built-in 32-byte key, which every data case must still
  // produce after its refusal.
  const Bytes expected = Encrypted(reference, block);

  struct DataCase {
    const char* name;
    size_t inBytes;
    size_t outBytes;
    bool decrypt;
    const char* expected;
  } afterMakeKey[] = {
      {"encrypt 0 bytes", 0, 16, false, "Data not multiple of Block Size"},
      {"encrypt 20 bytes", 20, 32, false, "Data not multiple of Block Size"},
      {"decrypt 0 bytes", 0, 16, true, "Data not multiple of Block Size"},
      {"decrypt 20 bytes", 20, 32, true, "Data not multiple of Block Size"},
      {"encrypt 32 into 16", 32, 16, false, "Output buffer too small"},
      {"decrypt 32 into 31", 32, 31, true, "Output buffer too small"},
  };
  for (const auto& c : afterMakeKey) {
    SCOPED_TRACE(c.name);
    CRijndael cipher;
    cipher.MakeKey(32);
    // A failed MakeKey(25) throws invalid_argument and keeps the 32-byte key already made.
    EXPECT_THROW(cipher.MakeKey(25), std::invalid_argument);
    const Bytes in(c.inBytes, 0x11);
    // The 0x22 fill shows whether the refused call wrote anything.
    Bytes out(c.outBytes, 0x22);
    try {
      if (c.decrypt) {
        cipher.Decrypt(in, out);
      } else {
        cipher.Encrypt(in, out);
      }
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
    // Zero-length input is refused like a partial block, and an output shorter than the input is
    // refused before anything is written.
    EXPECT_EQ(out, Bytes(c.outBytes, 0x22));
    // Neither the key (after the failed MakeKey) nor the chain value moved.
    EXPECT_EQ(cipher.Rounds(), 14);
    // Rounds still 14 and output equal to the reference show the key and the chain were both
    // untouched.
    EXPECT_EQ(Encrypted(cipher, block), expected);
  }
}

}  // namespace
