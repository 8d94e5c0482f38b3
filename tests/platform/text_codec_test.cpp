#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextCodec, Utf8RoundTripsEveryPlane) {
  const std::wstring text = L"Korvantis \u00E9\u2026\u4E2D\U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_EQ(WideToUtf8(L"\u2019"), "\xE2\x80\x99");
}

TEST(TextCodec, AnsiTextIsUtf8WhenValidElseWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"ascii", "PORT=80", L"PORT=80"},
      {"utf8", "caf\xC3\xA9", L"caf\u00E9"},
      {"utf8 with byte-order mark", "\xEF\xBB\xBFNAME=x", L"NAME=x"},
      {"latin byte", "caf\xE9", L"caf\u00E9"},
      {"cp1252 euro and quotes", "\x80\x93\x94", L"\u20AC\u201C\u201D"},
      {"unassigned cp1252 byte", "\x81", L"\u0081"},
      {"overlong utf8 is not utf8", "\xC0\xAF", L"\u00C0\u00AF"},
      {"truncated utf8 is not utf8", "ab\xE2\x80", L"ab\u00E2\u20AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiToWide(c.bytes), c.expected);
  }
}

TEST(TextCodec, Utf16LeJoinsSurrogatePairsAndReplacesLoneOnes) {
  const std::string bytes = WideToUtf16Le(L"a\U0001F600b");
  ASSERT_EQ(bytes.size(), 8u);  // the emoji takes two code units
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(Utf16LeToWide({data, bytes.size()}), L"a\U0001F600b");

  const unsigned char lone[] = {0x3D, 0xD8, 'x', 0};  // high surrogate then 'x'
  EXPECT_EQ(Utf16LeToWide(lone), L"\uFFFDx");
  const unsigned char odd[] = {'a', 0, 'b'};
  EXPECT_EQ(Utf16LeToWide(odd), L"a");
}

TEST(TextCodec, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase(L"Patch_MN.ID", L"patch_mn.id"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(L"\u00C9", L"\u00E9"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(L"abc", L"ab"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(std::string_view("USER_INFO"), std::string_view("user_info")));
}

}  // namespace
}  // namespace platform
