/*
 * Checks that ReadProductNames takes the game name from the Common section of lang_message.ini. It
 * falls back to the built-in names when that file is missing or the key lies outside any section.
 */
#include "app/product_names.h"

#include <gtest/gtest.h>

#include "support/memory_resources.h"
#include "support/temp_folder.h"

namespace {

using testing_support::MemoryResources;

TEST(ProductNames, ComeFromTheMessageFileWithBuiltInFallbacks) {
  MemoryResources resources;
  EXPECT_EQ(ReadProductNames(resources).game, L"Korvantis");

  // A UTF-16 LE file with a byte-order mark and CR LF lines.
  resources.files["lang_message.ini"] =
      testing_support::Utf16LeWithBom("[Common]\r\nGameName = Other Game\r\n");
  const ProductNames names = ReadProductNames(resources);
  EXPECT_EQ(names.game, L"Other Game");
  EXPECT_EQ(names.patcher, L"Patcher");
  EXPECT_EQ(WindowTitle(names), L"Other Game Patcher (1.2.3.50b)");

  resources.files["lang_message.ini"] = "GameName=outside a section\n";
  EXPECT_EQ(ReadProductNames(resources).game, L"Korvantis");
}

}  // namespace
