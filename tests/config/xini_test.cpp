/*
 * Tests for XIni, which parses INI text from memory or from a file and returns 1 or 0, also kept
 * by LastResult. Sections and keys are looked up regardless of case and return a default when
 * absent. GetInt reads values as wcstoul would, and a UTF-16LE file with its mark and a byte file
 * of the same text give the same entries. Open also refuses files that are too large, empty or a
 * single byte.
 */
#include "config/xini.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using testing_support::TempWorkingFolder;
using testing_support::Utf16LeWithBom;
using testing_support::WriteFile;

int Parse(XIni& ini, const std::string& text) {
  return ini.LoadFromMemory(text);
}

// Each line is read as the first kind it matches. Text after ";" is dropped unless quoted. A
// closing quote ends the value, and an unclosed quote takes the rest of the line trimmed. A quoted
// key needs "=". An empty key, or a key before any section, fails the parse. A bare word is a key
// with an empty value. An empty header ends the current section, and a repeated header in any case
// continues it. The first of duplicate keys wins. CRs are removed and a zero byte ends the text.
TEST(XIni, ParsesLinesByTheirFirstMatchingKind) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    const wchar_t* key;       // looked up in section S
    const wchar_t* expected;  // nullptr: key absent
  } cases[] = {
      {"trailing comment", "[S]\nPORT = 80 ; main\n", 1, L"PORT", L"80"},
      {"quoted value keeps semicolon", "[S]\nV = \"a;b\" ignored\n", 1, L"V", L"a;b"},
      {"unterminated quoted value", "[S]\nV=\"open ended \n", 1, L"V", L"open ended"},
      {"quoted key with space", "[S]\n\"my key\" = 5\n", 1, L"my key", L"5"},
      {"quoted key alone", "[S]\n\"a=b\"\n", 0, L"a=b", nullptr},
      {"quoted key without equals", "[S]\n\"a\" x=1\n", 0, L"a", nullptr},
      {"empty key", "[S]\n=5\n", 0, L"", nullptr},
      {"bare word", "[S]\nword\n", 1, L"word", L""},
      {"key before any section", "K=1\n[S]\nK=2\n", 0, L"K", nullptr},
      {"comment and blank before section", "; c\n\n[S]\nK=2\n", 1, L"K", L"2"},
      {"empty section name closes the section", "[S]\n[ ]\nK=1\n", 0, L"K", nullptr},
      {"repeated header continues", "[S]\nA=1\n[T]\n[s]\nK=2\n", 1, L"K", L"2"},
      {"first duplicate wins", "[S]\nport=1\nPORT=2\n", 1, L"Port", L"1"},
      {"spaced header", "[ S ]\nK=v\n", 1, L"k", L"v"},
      {"CR in mid line dropped", "[S]\r\nK=a\rb\r\n", 1, L"K", L"ab"},
      {"tabs around equals", "[S]\nK\t=\tv w \n", 1, L"K", L"v w"},
      {"zero character ends the text", std::string("[S]\nK=1\n\0K2=2\n", 14), 1, L"K2", nullptr},
      {"one byte", "x", 0, L"K", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XIni ini;
    EXPECT_EQ(Parse(ini, c.text), c.result);
    EXPECT_EQ(ini.LastResult(), c.result);
    if (c.expected != nullptr) {
      // The section is looked up as lower-case "s" so that every expected value also exercises
      // case-insensitive section names.
      EXPECT_EQ(ini.GetString(L"s", c.key, L"<absent>"), c.expected);
    } else if (c.result == 1) {
      EXPECT_EQ(ini.GetString(L"S", c.key, L"<absent>"), L"<absent>");
    }
  }
}

// Parsing stops at the empty-key line: A, read earlier, is kept, and B, after it, is never read.
TEST(XIni, KeepsWhatWasReadBeforeAFailingLine) {
  XIni ini;
  EXPECT_EQ(Parse(ini, "[S]\nA=1\n=bad\nB=2\n"), 0);
  EXPECT_EQ(ini.GetString(L"S", L"A", L""), L"1");
  EXPECT_EQ(ini.GetString(L"S", L"B", L"none"), L"none");
}

// Leading blanks are skipped and reading stops at the first non-digit ("42x" gives 42). "+8" gives
// 8, while "abc" and an empty value give 0 rather than the default. "-1" and 4294967296, one past
// the 32-bit range, both read as -1. Only a missing key or section returns the default.
TEST(XIni, GetIntReadsLikeWcstoul) {
  XIni ini;
  ASSERT_EQ(Parse(ini, "[S]\nA=abc\nB=-1\nC= 42x\nD=4294967296\nE=\nF=+8\n"), 1);
  struct Case {
    const wchar_t* key;
    int expected;
  } cases[] = {{L"A", 0}, {L"B", -1}, {L"C", 42}, {L"D", -1}, {L"E", 0}, {L"F", 8}, {L"Z", 77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.key)));
    EXPECT_EQ(ini.GetInt(L"S", c.key, 77), c.expected);
  }
  EXPECT_EQ(ini.GetInt(L"absent", L"A", 5), 5);
}

TEST(XIni, Utf16AndAnsiFilesYieldTheSameEntries) {
  const std::string text = "[Net]\r\nHost = example\r\nName=\xC3\xA9t\xC3\xA9\r\n";
  XIni ansi;
  XIni wide;
  ASSERT_EQ(Parse(ansi, text), 1);
  std::string utf16 = "\xFF\xFE";
  // Writes the mark FF FE and then each character low byte first.
  for (wchar_t c : std::wstring(L"[Net]\r\nHost = example\r\nName=\u00E9t\u00E9\r\n")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  ASSERT_EQ(Parse(wide, utf16), 1);
  for (const wchar_t* key : {L"Host", L"Name"}) {
    EXPECT_EQ(ansi.GetString(L"net", key, L"?"), wide.GetString(L"NET", key, L"?"));
  }
  // The byte text's two-byte sequences come out as the same characters the UTF-16 text spells
  // directly.
  EXPECT_EQ(ansi.GetString(L"Net", L"Name", L""), L"\u00E9t\u00E9");
}

// 1,000,000 bytes is the largest size Open accepts; one byte more fails and clears what an earlier
// Open loaded. Empty, one-byte and missing files fail, and file names match regardless of case.
TEST(XIni, OpenChecksTheFileSize) {
  TempWorkingFolder folder;
  WriteFile("limit.ini", "[S]\nK=v\n" + std::string(1'000'000 - 8, ' '));
  WriteFile("over.ini", "[S]\nK=v\n" + std::string(1'000'001 - 8, ' '));
  WriteFile("empty.ini", "");
  WriteFile("one.ini", "x");
  WriteFile("Mixed.INI", "[S]\nK=v\n");
  XIni ini;
  EXPECT_EQ(ini.Open(L"limit.ini"), 1);
  EXPECT_EQ(ini.Open(L"over.ini"), 0);
  EXPECT_EQ(ini.GetString(L"S", L"K", L"cleared"), L"cleared");
  EXPECT_EQ(ini.Open(L"empty.ini"), 0);
  EXPECT_EQ(ini.Open(L"one.ini"), 0);
  EXPECT_EQ(ini.Open(L"missing.ini"), 0);
  EXPECT_EQ(ini.Open(L"mixed.ini"), 1);
}

}  // namespace
