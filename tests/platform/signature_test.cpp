#include "platform/signature.h"

#include <gtest/gtest.h>

#include "platform/digest.h"

namespace {

TEST(Signature, SignsAndVerifiesWithTheMatchingKeyOnly) {
  const auto pair = platform::GenerateEd25519KeyPair();
  const auto other = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(pair && other);
  const auto keys = platform::ReadEd25519PublicKeys(pair->publicPem + other->publicPem);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ(platform::PublicPemOf(pair->privatePem), pair->publicPem);

  const auto signature = platform::SignEd25519(pair->privatePem, "release");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(platform::VerifyEd25519((*keys)[0], "release", *signature));
  EXPECT_FALSE(platform::VerifyEd25519((*keys)[1], "release", *signature));
  EXPECT_FALSE(platform::VerifyEd25519((*keys)[0], "releasE", *signature));
  std::string flipped = *signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(platform::VerifyEd25519((*keys)[0], "release", flipped));
  EXPECT_FALSE(platform::VerifyEd25519((*keys)[0], "release", signature->substr(1)));
}

TEST(Signature, KeyFilesAreTrustedWholeOrNotAtAll) {
  const auto pair = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(pair);
  // An RSA-sized block of garbage, a private key, no key at all, a damaged block.
  const std::string damaged =
      "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n-----END PUBLIC KEY-----\n";
  for (const std::string& text : {std::string(), std::string("not a key"), pair->privatePem,
                                  pair->publicPem + damaged, damaged}) {
    EXPECT_FALSE(platform::ReadEd25519PublicKeys(text)) << text;
  }
  EXPECT_FALSE(platform::SignEd25519(pair->publicPem, "x"));
  EXPECT_FALSE(platform::PublicPemOf("-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n"));
}

TEST(Signature, Base64RoundTripsAndRefusesAnythingElse) {
  for (const std::string& bytes :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("abcd"),
        std::string("\0\xff\x10", 3)}) {
    const std::string text = platform::Base64Encode(bytes);
    if (bytes.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(platform::Base64Decode(text), bytes) << text;
  }
  for (const char* text : {"", "YQ", "Y Q=", "YQ=a", "=YQ=", "YQ==YQ==", "Y!==", "YWJj\n"}) {
    EXPECT_FALSE(platform::Base64Decode(text)) << text;
  }
}

TEST(Digest, KnownValuesWholeAndInPieces) {
  platform::Digest sha(platform::DigestKind::kSha256);
  sha.Update("ab");
  sha.Update("c");
  EXPECT_EQ(sha.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The object starts over after a digest.
  EXPECT_EQ(sha.HexDigest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  platform::Digest md5(platform::DigestKind::kMd5);
  md5.Update("abc");
  EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
