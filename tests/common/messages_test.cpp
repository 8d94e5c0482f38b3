/*
 * Tests for the message layer. Built-in texts are indexed by message number. A MessageTable reads
 * one language section of a UTF-16LE message file and falls back to the built-in text for empty or
 * absent keys. Language indices map to short codes and section codes in both directions, and byte
 * counts are formatted for display. SelectLanguage loads a section into the process-wide table
 * that GetMessageText reads, and asks the host for a relayout. MessageFile supplies the shared
 * input; the table tests build their own MessageTable, while the last test works through the
 * application object.
 */
#include <gtest/gtest.h>

#include "app/messages/select_language.h"
#include "app/patch_process.h"
#include "common/messages/builtin_messages.h"
#include "common/messages/byte_size.h"
#include "common/messages/languages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/memory_resources.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"

namespace {

using testing_support::MemoryResources;
using testing_support::Utf16LeWithBom;

// A message file as shipped: UTF-16LE with the mark, blanks around "=", "\n" written as two
// characters.
std::string MessageFile() {
  // The SEA section's MSG49 reaches the loader as the text line one\nline two\\nthree. Each
  // two-character \n becomes a newline and a backslash before it stays, so the second one yields a
  // backslash followed by a newline. MSG40 has a blank value to exercise the fallback; the IND
  // section has only MSG1.
  return Utf16LeWithBom(
      "[Common]\r\nGameName = Korvantis\r\nPatcherName = Patcher\r\n"
      "[SEA]\r\nMSG1 = connecting\r\nMSG38 = New version has been arrived! Do you want to update "
      "now?\r\nMSG49 = line one\\nline two\\\\nthree\r\nMSG40 = \r\n"
      "[IND]\r\nMSG1 = Menghubungkan ke server\r\n");
}

// Pins texts character for character, including the typographic apostrophe, non-breaking spaces
// and the ellipsis, and checks that pairs such as 37 and 40 share one text.
TEST(BuiltInMessages, KeepTheirExactCharacters) {
  const auto& m = BuiltInMessages();
  EXPECT_EQ(m[1], L" Connecting to Korvantis server");
  EXPECT_EQ(m[9], L" Comparison completed. Let\u2019s Play Korvantis!");
  EXPECT_EQ(m[12], L"Updating Files:\u00A0 ");
  EXPECT_EQ(m[18], L"Downloading Files\u2026.. : ");
  EXPECT_EQ(m[19], L"Data Loading is failed...\u00A0 ");
  EXPECT_EQ(m[37], m[40]);
  EXPECT_EQ(m[44], m[45]);
  EXPECT_EQ(m[48],
            L"Sorry, you are not activated beta tester.\n Please check "
            L"https://www.korvantis.example");
  EXPECT_EQ(m[61],
            L"The internal system error(s) have been occurred. Please try again after a "
            L"while.");
  EXPECT_EQ(m[62], L"News could not be loaded. They will appear when the connection is back.");
  // The range-for visits every entry of the built-in list, so no message number that has a
  // built-in text falls back to an empty string.
  for (const auto& text : m) EXPECT_FALSE(text.empty());
}

// Without a loaded file, Text returns "Undef", a newline and the number as given, even for numbers
// outside the table such as -1.
TEST(MessageTable, IsUndefinedUntilLoaded) {
  MessageTable table;
  EXPECT_EQ(table.Text(1), L"Undef\n1");
  EXPECT_EQ(table.Text(62), L"Undef\n62");
  EXPECT_EQ(table.Text(-1), L"Undef\n-1");
}

TEST(MessageTable, LoadsOneSectionAndFallsBackToBuiltInTexts) {
  const std::string file = MessageFile();
  MessageTable table;
  ASSERT_TRUE(LoadMessageFile(table, file, L"SEA"));
  EXPECT_EQ(table.Text(1), L"connecting");
  EXPECT_EQ(table.Text(38), L"New version has been arrived! Do you want to update now?");
  // The file's MSG49 traced: "line two\\nthree" keeps its backslash and gains a newline, as the
  // file comment above explains.
  EXPECT_EQ(table.Text(49), L"line one\nline two\\\nthree");
  EXPECT_EQ(table.Text(40), BuiltInMessages()[40]);  // empty value
  EXPECT_EQ(table.Text(2), BuiltInMessages()[2]);    // missing key
  // 63 is the highest number with a built-in fallback; 64 lies past it and reads as undefined even
  // though a file is loaded.
  EXPECT_EQ(table.Text(63), BuiltInMessages()[63]);  // the last message
  EXPECT_EQ(table.Text(64), L"Undef\n64");

  // One table is reused, so each load replaces the previous section's texts. DEU is a known code
  // with no section in the file, and XYZ is read as ENG, which the file also lacks; both still
  // load successfully and give the built-in MSG1.
  struct Case {
    const wchar_t* section;
    std::wstring message1;
  } cases[] = {
      {L"IND", L"Menghubungkan ke server"},
      {L"DEU", BuiltInMessages()[1]},  // known code the file lacks
      {L"XYZ", BuiltInMessages()[1]},  // unknown code reads as ENG
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.section)));
    ASSERT_TRUE(LoadMessageFile(table, file, c.section));
    EXPECT_EQ(table.Text(1), c.message1);
  }
}

// Text outside any section and an empty input both make LoadMessageFile return false, and MSG1
// still reads as the SEA text loaded first.
TEST(MessageTable, AFileThatDoesNotParseLeavesTheTableAsItWas) {
  MessageTable table;
  ASSERT_TRUE(LoadMessageFile(table, MessageFile(), L"SEA"));
  EXPECT_FALSE(LoadMessageFile(table, std::string("MSG1=outside any section\n"), L"SEA"));
  EXPECT_FALSE(LoadMessageFile(table, std::string(), L"SEA"));
  EXPECT_EQ(table.Text(1), L"connecting");
}

// Indices 0 to 7 map to short codes and sections, with index 6 ("my") sharing the ENG section. An
// index out of range maps to English. Short codes are matched regardless of case ("SEA" gives 5),
// and an unknown one gives 1, English. Section codes are matched exactly: KOR is kept, but
// lower-case "sea" becomes ENG.
TEST(Languages, MapBothWays) {
  const char* shortCodes[] = {"de", "en", "fr", "pl", "tr", "sea", "my", "id"};
  const char* sections[] = {"DEU", "ENG", "FRA", "POL", "TRK", "SEA", "ENG", "IND"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ShortCode(i), shortCodes[i]);
    EXPECT_EQ(SectionCode(i), sections[i]);
    EXPECT_EQ(LanguageIndexFromShortCode(shortCodes[i]), i);
  }
  EXPECT_EQ(ShortCode(8), "en");
  EXPECT_EQ(SectionCode(-1), "ENG");
  EXPECT_EQ(LanguageIndexFromShortCode("SEA"), 5);
  EXPECT_EQ(LanguageIndexFromShortCode("xx"), 1);
  EXPECT_EQ(KnownSectionOrEnglish(L"KOR"), L"KOR");
  EXPECT_EQ(KnownSectionOrEnglish(L"sea"), L"ENG");  // compared exactly
}

// Units step by 1000 and the figure is cut, not rounded. 150 bytes gives 0.15 KB, shown as 0.1KB,
// and 99,999 gives 99.9KB. Below 100 bytes the count is shown in bytes. MB is the largest unit, so
// the 32-bit maximum 4,294,967,295 reads 4294.9MB.
TEST(FormatByteSize, TruncatesToOneDecimalDigitInDecimalUnits) {
  struct Case {
    std::uint32_t bytes;
    const wchar_t* expected;
  } cases[] = {{0, L"0Byte"},         {99, L"99Byte"},
               {100, L"0.1KB"},       {150, L"0.1KB"},
               {99'999, L"99.9KB"},   {100'000, L"0.1MB"},
               {1'234'567, L"1.2MB"}, {4'294'967'295U, L"4294.9MB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatByteSize(c.bytes), c.expected);
  }
}

// Index 7 maps to the IND section per the table above. Selecting it stores the index, marks the
// layout dirty and asks the host for exactly one relayout.
TEST(SelectLanguage, LoadsTheSectionAndAsksForARelayout) {
  testing_support::TempWorkingFolder folder;  // the application object writes its log here
  testing_support::ScriptedUiHost host;
  MemoryResources resources;
  resources.files["lang_message.ini"] = MessageFile();
  CPatchProcess app(host);

  SelectLanguage(app, resources, 7);
  EXPECT_EQ(app.languageIndex, 7);
  EXPECT_TRUE(app.layoutDirty);
  EXPECT_EQ(host.relayouts, 1);
  EXPECT_EQ(GetMessageText(1), L"Menghubungkan ke server");

  SelectLanguage(app, resources, 5);
  EXPECT_EQ(GetMessageText(1), L"connecting");

  // Without a message file the index still changes, but GetMessageText keeps the SEA text from the
  // previous selection.
  SelectLanguage(app, MemoryResources{}, 0);  // no message file: the table stays
  EXPECT_EQ(app.languageIndex, 0);
  EXPECT_EQ(GetMessageText(1), L"connecting");
}

}  // namespace
