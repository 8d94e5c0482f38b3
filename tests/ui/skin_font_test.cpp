/*
 * Checks the skin-font helpers. They turn a point size into a cell height, fill in a font request
 * with its weight, look font ids up in a global table, and load the named font files from a
 * resource store in the order asked. For example, 13 × 4/3 = 17.33 gives 17, and 11.5 × 4/3 =
 * 15.33 gives 15.
 */
#include "ui/skin_font.h"

#include <gtest/gtest.h>

#include "support/memory_resources.h"

namespace {

TEST(SkinFont, CellHeightIsSizeTimesFourThirdsTruncated) {
  const std::pair<double, int> cases[] = {{13, 17}, {18, 24}, {10, 13},    {11.5, 15},
                                          {12, 16}, {0, 0},   {1e9, 1333}, {-1e9, -1333}};
  for (const auto& [size, height] : cases) {
    SCOPED_TRACE(size);
    EXPECT_EQ(SkinFontCellHeight(size), height);
  }
  // The bold flag gives weight 700 and plain gives 400, while the size goes through the same
  // height rule: 18 gives 24.
  const SkinFontRequest bold = CreateSkinFont(true, L"Electrolize", 18, false, true);
  EXPECT_EQ(bold.face, L"Electrolize");
  EXPECT_EQ(bold.height, 24);
  EXPECT_EQ(bold.weight, 700);
  EXPECT_TRUE(bold.underline);
  EXPECT_EQ(CreateSkinFont(false, L"Arial", 12, true, false).weight, 400);
}

TEST(SkinFont, LookupFontFindsOnlyDescribedIds) {
  // The font table is global, so the test empties it before and after so that no ids reach other
  // tests.
  SetFontTable({});
  EXPECT_FALSE(LookupFont(0).has_value());
  SetFontTable({{0, FontInfo{}}, {3, FontInfo{L"Electrolize", 13, true, false, false}}});
  ASSERT_TRUE(LookupFont(3).has_value());
  EXPECT_EQ(LookupFont(3)->name, L"Electrolize");
  // The entry for id 0 holds a default FontInfo, which reads back with the name Arial.
  EXPECT_EQ(LookupFont(0)->name, L"Arial");
  EXPECT_FALSE(LookupFont(7).has_value());
  SetFontTable({});
}

TEST(SkinFont, LoadFontFilesReadsTheNamedMembersInOrder) {
  testing_support::MemoryResources files;
  files.files["a.ttf"] = "font a";
  files.files["b.ttf"] = "font b";
  files.files["empty.ttf"] = "";
  // The empty name, the missing member and the zero-length member are all left out, and the rest
  // keep the order of this list, not the order of the store.
  const auto loaded = LoadFontFiles(files, {L"b.ttf", L"", L"missing.ttf", L"empty.ttf", L"a.ttf"});
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "b.ttf");
  EXPECT_EQ(loaded[0].bytes, "font b");
  EXPECT_EQ(loaded[1].bytes, "font a");
}

}  // namespace
