#include "platform/format.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormatPattern, ExpandsTheSubsetInUse) {
  struct Case {
    const char* name;
    std::wstring result;
    std::wstring expected;
  } cases[] = {
      {"string", FormatPattern(L"%s", {L"text"}), L"text"},
      {"percent", FormatPattern(L"100%%", {}), L"100%"},
      {"signed", FormatPattern(L"%d|%i", {-12LL, 7LL}), L"-12|7"},
      {"unsigned of negative", FormatPattern(L"%u", {-1LL}), L"4294967295"},
      {"64-bit zero padded", FormatPattern(L"%d-%08I64d.ftp", {3LL, 1234LL}), L"3-00001234.ftp"},
      {"width", FormatPattern(L"[%5s|%-4d]", {L"ab", 7LL}), L"[   ab|7   ]"},
      {"zero pad negative", FormatPattern(L"%05d", {-42LL}), L"-0042"},
      {"precision", FormatPattern(L"%.3s %.4d", {L"abcdef", 5LL}), L"abc 0005"},
      {"hex", FormatPattern(L"%x %X", {255ULL, 255ULL}), L"ff FF"},
      {"wide length", FormatPattern(L"%ls %lu", {L"a", 5ULL}), L"a 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(FormatPattern, NeverReadsAnArgumentItWasNotGiven) {
  EXPECT_EQ(FormatPattern(L"%s and %s and %d", {L"one"}), L"one and  and ");
  EXPECT_EQ(FormatPattern(L"%n%p%", {}), L"%n%p%");
  EXPECT_EQ(FormatPattern(L"%d", {L"not a number"}), L"not a number");
  EXPECT_EQ(FormatPattern(L"%s", {42LL}), L"42");
  EXPECT_EQ(FormatPattern(L"%999999999d", {1LL}).size(), 4096u);  // width clamped
}

TEST(FormatPattern, TwoStepStatusPatternsKeepEscapedNamesIntact) {
  // A status pattern is built from a file name, then expanded with a message text.
  const std::wstring name = L"evil %s %n %d%%.zip";
  const std::wstring pattern = FormatPattern(L"%%s %s", {EscapePercent(name)});
  EXPECT_EQ(pattern, L"%s " + EscapePercent(name));
  EXPECT_EQ(FormatPattern(pattern, {L"Updating Files:"}), L"Updating Files: " + name);
}

}  // namespace
}  // namespace platform
