/*
 * Checks that a folder of loose files serves its members by relative path whatever their letter
 * case or separator style, and returns nothing for paths that climb out of the folder, absolute
 * paths or absent names. It then reads the shipped message file through the same reader and checks
 * that both language sections fill every message slot, with spot checks on two entries.
 */
#include "ui/loose_resource_folder.h"

#include <gtest/gtest.h>

#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/temp_folder.h"

namespace {

using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

TEST(LooseResourceFolder, ReadsMembersIgnoringCaseAndStaysInside) {
  TempWorkingFolder folder;
  WriteFile("res/Layout/Main.xml", "<x/>");
  WriteFile("secret.txt", "outside");
  const LooseResourceFolder res("res");
  EXPECT_EQ(res.LoadFile("layout\\main.XML").value_or(""), "<x/>");
  EXPECT_FALSE(res.LoadFile("../secret.txt").has_value());
  EXPECT_FALSE(res.LoadFile("/etc/hostname").has_value());
  EXPECT_FALSE(res.LoadFile("missing").has_value());
}

TEST(ShippedMessageFile, BothSectionsHoldAllMessages) {
  const LooseResourceFolder res(KORVANTIS_SOURCE_DIR "/src/res");
  const auto file = res.LoadFile("lang_message.ini");
  ASSERT_TRUE(file.has_value());
  for (const wchar_t* section : {L"SEA", L"IND"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(section)));
    MessageTable table;
    ASSERT_TRUE(LoadMessageFile(table, *file, section));
    for (int n = 0; n < kMessageCount; ++n) {
      // A slot that still reads "Undef…" is one the section did not supply; streaming n names that
      // slot in a failure.
      EXPECT_FALSE(table.Text(n).starts_with(L"Undef")) << n;
    }
  }
  MessageTable table;
  ASSERT_TRUE(LoadMessageFile(table, *file, L"SEA"));
  EXPECT_EQ(table.Text(38), L"New version has been arrived! Do you want to update now?");
  EXPECT_EQ(table.Text(62),
            L"News could not be loaded. They will appear when the connection is back.");
  ASSERT_TRUE(LoadMessageFile(table, *file, L"IND"));
  // The table still holds the SEA texts when IND is loaded over it, so this only passes if the IND
  // section replaces entry 38 with a text of its own.
  EXPECT_NE(table.Text(38), BuiltInMessages()[38]);
  EXPECT_EQ(table.Text(62), L"Berita tidak dapat dimuat. Berita akan muncul saat koneksi kembali.");
}

}  // namespace
