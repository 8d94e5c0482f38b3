/*
 * Checks the envelope used with the cafe service. EncryptEnvelope block-enciphers text and writes
 * it as base 64. DecryptEnvelope reverses this, passing over characters outside the alphabet and
 * returning empty text for lengths that are not whole blocks. CafeService is the other side,
 * sealing and opening with OpenSSL under the built-in key. Form values are percent-escaped and
 * unescaped separately.
 */
#include "launch/cafe_envelope.h"

#include <gtest/gtest.h>

#include "support/cafe_service.h"

namespace {

using testing_support::CafeService;

// Base 64 carries three bytes in four characters.
size_t EncipheredBytes(const std::string& base64) {
  // Example: 24 characters ending in "==" carry 24 / 4 × 3 − 2 = 16 bytes.
  const size_t fillers = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
  return base64.size() / 4 * 3 - fillers;
}

// Lengths are filled up to a multiple of 16 without adding a block to text already a whole number
// of blocks: 16 stays 16, while 33 becomes 48.
TEST(CafeEnvelope, FillsUpToWholeBlocksOnlyWhenNeeded) {
  struct Case {
    size_t length;
    size_t enciphered;
  } cases[] = {{1, 16}, {15, 16}, {16, 16}, {31, 32}, {32, 32}, {33, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'k');
    const std::string sealed = EncryptEnvelope(text);
    EXPECT_EQ(EncipheredBytes(sealed), c.enciphered);
    EXPECT_EQ(CafeService::Open(sealed), text);  // OpenSSL reads it with the built-in key
    EXPECT_EQ(DecryptEnvelope(sealed), text);
  }
  EXPECT_EQ(EncryptEnvelope(""), "");
}

TEST(CafeEnvelope, ReadsWhatTheServiceWritesAndRefusesBrokenLengths) {
  const std::string document = R"({"ReturnCode":"S000","PCSessionKey":"Key+/="})";
  const std::string sealed = CafeService::Seal(document);
  EXPECT_EQ(DecryptEnvelope(sealed), document);
  // Characters outside the alphabet are passed over, wherever they stand.
  EXPECT_EQ(DecryptEnvelope("\n" + sealed.substr(0, 10) + "=!\r\n" + sealed.substr(10)), document);

  EXPECT_EQ(DecryptEnvelope(""), "");
  EXPECT_EQ(DecryptEnvelope("not base64 at all!"), "");  // 12 bytes: not a whole block
  // Dropping the last four characters leaves a length that is not a whole number of blocks, so
  // nothing is returned.
  EXPECT_EQ(DecryptEnvelope(sealed.substr(0, sealed.size() - 4)), "");
}

TEST(CafeEnvelope, FormValuesAreEscapedInLowerCaseAndUnescapedInEither) {
  // Letters, digits and the characters shown pass unchanged. "+", "=", space and byte 0x80 become
  // lower-case hexadecimal escapes.
  EXPECT_EQ(EscapeFormValue("aZ09!%'()*-./:_~+= \x80"), "aZ09!%'()*-./:_~%2b%3d%20%80");

  struct Case {
    const char* name;
    std::string escaped;
    std::string text;
  } cases[] = {
      {"both letter cases", "ab%2b%2B%3d%3D", "ab++=="},
      {"plus stays", "a+b", "a+b"},
      {"escape cut short", "ab%2", "ab"},
      {"not hexadecimal", "ab%zz12", "ab"},
      {"lone percent at the end", "ab%", "ab"},
      {"long text", std::string(9000, 'x'), std::string(8192, 'x')},
  };
  // A broken or cut-short escape ends the output there, so the text after "%zz" is lost. Output
  // stops at 8192 characters, so 9000 characters of input give 8192.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnescapeFormValue(c.escaped), c.text);
  }
}

}  // namespace
