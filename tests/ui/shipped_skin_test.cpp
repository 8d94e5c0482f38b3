// The reference skin as the programs carry it: the archive linked into this test program.

#include <gtest/gtest.h>

#include "app/messages/select_language.h"
#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "platform/text_codec.h"
#include "support/scripted_ui_host.h"
#include "ui/embedded_resource.h"
#include "ui/file_system.h"
#include "ui/image/create_image.h"
#include "ui/image/png_bitmap.h"
#include "ui/layout/pg_env_info_parser.h"
#include "ui/layout/site_list.h"

namespace {

// Each test reads the embedded archive. Parse requires that the layout parses for the region and
// that the scripted host raised no message box. Parse can be called more than once per test
// because it builds a fresh parser each time.
class ShippedSkin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files.Init("no-such-executable", EmbeddedResourceArchive()));
  }

  PgEnvInfo Parse(std::string_view layout, std::string_view region) {
    PgEnvInfo env;
    PgEnvInfoParser parser(files, host, sites);
    EXPECT_TRUE(parser.ParseFromPack(layout, env, region));
    EXPECT_TRUE(host.boxes.empty());
    return env;
  }

  CFileSystem files;
  testing_support::ScriptedUiHost host;
  SiteLists sites;
};

// The family name (name ID 1, Windows platform) of a TrueType file; "" when it has none.
std::string FamilyName(const std::string& ttf) {
  // TrueType fields are big-endian. at() throws on a truncated file instead of reading past its
  // end.
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(ttf.at(at)) << 8 |
                                 static_cast<unsigned char>(ttf.at(at + 1)));
  };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  // The table count sits at offset 4. Directory entries start at 12 and are 16 bytes each: a
  // 4-byte tag, then the table's offset at +8.
  for (unsigned t = 0; t < u16(4); ++t) {
    if (ttf.compare(12 + 16 * t, 4, "name") != 0) continue;
    const std::size_t base = u32(12 + 16 * t + 8);
    // The name table holds its record count at +2 and the offset of its string storage at +4. Its
    // 12-byte records start at +6.
    const std::size_t strings = base + u16(base + 4);
    for (unsigned r = 0; r < u16(base + 2); ++r) {
      const std::size_t rec = base + 6 + 12 * r;
      // Only a record with platform 3 at +0 and name ID 1 at +6 is read. Its byte length is at +8
      // and its offset into storage is at +10.
      if (u16(rec) != 3 || u16(rec + 6) != 1) continue;
      std::string name;
      for (unsigned i = 0; i < u16(rec + 8); i += 2)
        name += static_cast<char>(u16(strings + u16(rec + 10) + i));
      return name;
    }
  }
  return "";
}

TEST_F(ShippedSkin, MainLayoutHoldsTheReferenceSkin) {
  const PgEnvInfo env = Parse("environment_sg.xml", "sea");
  EXPECT_EQ(env.fontFiles, std::vector<std::wstring>{L"Electrolize-Regular.ttf"});
  ASSERT_EQ(env.fonts.size(), 5u);
  // Each row is a font id, its size and whether it is bold.
  const std::tuple<int, int, bool> fonts[] = {
      {0, 13, false}, {1, 18, true}, {2, 10, false}, {3, 13, false}, {4, 13, true}};
  for (const auto& [id, size, bold] : fonts) {
    SCOPED_TRACE(id);
    EXPECT_EQ(env.fonts.at(id).name, L"Electrolize");
    EXPECT_EQ(env.fonts.at(id).size, size);
    EXPECT_EQ(env.fonts.at(id).bold, bold);
  }
  EXPECT_EQ(env.mainBgImage, L"bg_sea.png");
  EXPECT_EQ(std::tie(env.msg.x, env.msg.y, env.msg.w, env.msg.h, env.msg.fontId),
            std::make_tuple(188, 536, 725, 27, 3));
  EXPECT_EQ(env.msg.textColor, 0x999999u);
  EXPECT_EQ(std::tie(env.version.x, env.version.y, env.version.w, env.version.h),
            std::make_tuple(374, 667, 153, 20));
  EXPECT_EQ(std::tie(env.rememberIdLabel.x, env.rememberIdLabel.y), std::make_tuple(799, 196));

  const EditInfo& account = env.edits.at(15);
  const EditInfo& password = env.edits.at(16);
  EXPECT_EQ(std::tie(account.type, account.x, account.y, account.w, account.h, account.limitLen),
            std::make_tuple(0, 782, 131, 221, 23, 128));
  EXPECT_EQ(account.textColor, 0xB1B1B1u);
  EXPECT_EQ(std::tie(password.type, password.y, password.limitLen), std::make_tuple(1, 161, 17));
  EXPECT_EQ(password.img, L"id_pass.png");
  EXPECT_EQ(password.bgColor, 0u);

  EXPECT_EQ(env.progress1.img, L"progressbar_green.png");
  EXPECT_EQ(std::tie(env.progress1.px, env.progress1.py, env.progress1.x, env.progress1.y),
            std::make_tuple(283, 580, 909, 576));
  EXPECT_EQ(std::tie(env.progress2.py, env.progress2.y, env.progress2.w, env.progress2.h),
            std::make_tuple(615, 611, 104, 27));
  ASSERT_EQ(env.browsers.size(), 2u);
  EXPECT_EQ(std::tie(env.browsers[1].x, env.browsers[1].y, env.browsers[1].w, env.browsers[1].h),
            std::make_tuple(780, 370, 220, 130));
  EXPECT_TRUE(env.browsers[0].link.starts_with(L"https://www.korvantis.example/"));
  ASSERT_EQ(env.lnImages.size(), 2u);
  EXPECT_EQ(std::tie(env.lnImages[1].icon, env.lnImages[1].language), std::make_tuple(4, 7));
  EXPECT_NE(env.lnImages[1].image, nullptr);

  EXPECT_EQ(env.buttons.size(), 15u);
  const ButtonInfo& option = env.buttons.at(4);
  EXPECT_EQ(std::tie(option.type, option.x, option.y, option.px, option.py, option.iconCount),
            std::make_tuple(6, 964, 87, 1, 1, 5));
  EXPECT_EQ(env.buttons.at(40).text, L"SG/MY");
  EXPECT_EQ(env.buttons.at(34).type, 35);
  const ButtonInfo& topup = env.buttons.at(13);
  EXPECT_EQ(std::tie(topup.type, topup.x, topup.y, topup.fontId), std::make_tuple(9, 747, 81, 1));
  EXPECT_EQ(topup.img, L"btn_menu_02.png");
  EXPECT_EQ(topup.overTextColor, 0x0099FFu);
  EXPECT_EQ(env.buttons.at(21).text, L"FIND PASSWORD");
  EXPECT_EQ(env.buttons.at(21).textColor, 0x929292u);
  ASSERT_EQ(env.statics.size(), 4u);
  const StaticInfo& left = env.statics[3];
  EXPECT_EQ(left.id, "lefttime");
  EXPECT_EQ(left.fmt, L"Time left : %2d Min %2d Sec");
  // With "%2d", zero pads to " 0", hence the two spaces after the colon and after "Min".
  EXPECT_EQ(left.text, L"Time left :  0 Min  0 Sec");
  EXPECT_EQ(std::tie(left.x, left.y, left.w, left.h, left.align),
            std::make_tuple(288, 536, 725, 27, 2));
}

// The regions hold the same elements; the Indonesian one has its texts in Indonesian: the find-
// password caption and every static (the menu captions are names, the same in both).
TEST_F(ShippedSkin, RegionsDifferOnlyInTheirTexts) {
  const PgEnvInfo sea = Parse("environment_sg.xml", "sea");
  const PgEnvInfo id = Parse("environment_sg.xml", "id");
  EXPECT_EQ(id.buttons.at(21).text, L"LUPA PASSWORD");
  ASSERT_EQ(sea.buttons.size(), id.buttons.size());
  for (const auto& [key, button] : sea.buttons) {
    SCOPED_TRACE(key);
    if (key != 21) {
      EXPECT_EQ(button.text, id.buttons.at(key).text);
    }
  }
  ASSERT_EQ(sea.statics.size(), id.statics.size());
  for (size_t i = 0; i < sea.statics.size(); ++i) {
    SCOPED_TRACE(platform::WideToUtf8(sea.statics[i].text));
    EXPECT_EQ(std::tie(sea.statics[i].x, sea.statics[i].y, sea.statics[i].id),
              std::tie(id.statics[i].x, id.statics[i].y, id.statics[i].id));
    // Positions and ids match between regions, but every static's text differs.
    EXPECT_NE(sea.statics[i].text, id.statics[i].text);
  }
  const StaticInfo& left = id.statics[3];
  EXPECT_EQ(left.fmt, L"Sisa waktu : %2d Mnt %2d Dtk");
  EXPECT_EQ(left.text, L"Sisa waktu :  0 Mnt  0 Dtk");
  // The message table is process-wide. The SEA section is loaded back afterwards so later code
  // sees the default texts.
  ASSERT_TRUE(LoadMsgFromINI(L"IND", files));
  EXPECT_EQ(id.statics[2].text, GetMessageText(53));  // the messages' "Remember ID"
  ASSERT_TRUE(LoadMsgFromINI(L"SEA", files));
  // With no section for this region, the layout yields 8 buttons instead of the 15 above.
  EXPECT_EQ(Parse("environment_sg.xml", "de").buttons.size(), 8u);  // no region section
}

TEST_F(ShippedSkin, LocationLayoutHoldsTheReferenceSkin) {
  const PgEnvInfo sea = Parse("ServerOption.xml", "sea");
  EXPECT_EQ(sea.mainBgImage, L"bg_sea_pop01.png");
  ASSERT_EQ(sea.statics.size(), 4u);
  EXPECT_EQ(sea.statics[0].text, L"Select Location");
  EXPECT_EQ(
      std::tie(sea.statics[0].w, sea.statics[0].h, sea.statics[0].fontId, sea.statics[0].align),
      std::make_tuple(439, 40, 1, 2));
  EXPECT_EQ(sea.statics[2].text, L"INDONESIA");
  EXPECT_EQ(std::tie(sea.statics[2].x, sea.statics[2].y), std::make_tuple(32, 70));
  EXPECT_EQ(std::tie(sea.buttons.at(21).type, sea.buttons.at(21).x, sea.buttons.at(21).y),
            std::make_tuple(14, 12, 50));
  EXPECT_EQ(sea.buttons.at(22).y, 70);
  const ButtonInfo& ok = sea.buttons.at(3);
  EXPECT_EQ(std::tie(ok.type, ok.x, ok.y, ok.px, ok.py), std::make_tuple(99, 155, 180, 100, 10));
  EXPECT_EQ(ok.text, L"OK");
  const StaticInfo& hint = sea.statics[3];
  EXPECT_EQ(std::tie(hint.x, hint.y, hint.w, hint.h, hint.multiline),
            std::make_tuple(20, 130, 400, 100, 1));
  EXPECT_TRUE(hint.text.find(L"download speed") != std::wstring::npos);
  // The region is written "ID" here, and the Indonesian texts are still picked.
  const PgEnvInfo id = Parse("ServerOption.xml", "ID");
  ASSERT_EQ(id.statics.size(), 4u);
  EXPECT_EQ(id.statics[0].text, L"Pilih Lokasi");
  EXPECT_TRUE(id.statics[3].text.find(L"kecepatan unduhan") != std::wstring::npos);
}

TEST_F(ShippedSkin, EveryImageDecodesAndCutsIntoItsFrames) {
  const PgEnvInfo main = Parse("environment_sg.xml", "sea");
  const PgEnvInfo option = Parse("ServerOption.xml", "sea");
  struct Strip {
    std::wstring name;
    int frames;
  };
  // Backgrounds and progress bars are single frames. Buttons are cut by stateCount, icon strips by
  // iconCount, and edit fields and the language lists into 4 frames.
  std::vector<Strip> strips = {{main.mainBgImage, 1},
                               {option.mainBgImage, 1},
                               {main.progress1.img, 1},
                               {main.progress2.img, 1}};
  for (const PgEnvInfo* env : {&main, &option}) {
    for (const auto& [id, b] : env->buttons) {
      strips.push_back({b.img, b.stateCount});
      if (b.iconCount > 0) strips.push_back({b.icons, b.iconCount});
    }
    for (const auto& [id, e] : env->edits) strips.push_back({e.img, 4});
  }
  strips.push_back({L"list_language_en.png", 4});
  strips.push_back({L"list_language_ID.png", 4});
  for (const Strip& s : strips) {
    SCOPED_TRACE(platform::WideToUtf8(s.name));
    const auto image = CreateImage(files, platform::WideToUtf8(s.name));
    ASSERT_NE(image, nullptr);
    // A height that is not a multiple of the frame count would leave frames of unequal size.
    EXPECT_EQ(image->height % s.frames, 0);
    // Fully transparent pixels are magenta, so that colour-keyed and alpha drawing agree.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
      if (image->pixels[i + 3] != 0) continue;
      // Magenta reads the same whichever end of the three bytes holds red, so this check does not
      // depend on channel order.
      ASSERT_EQ(image->pixels[i] << 16 | image->pixels[i + 1] << 8 | image->pixels[i + 2],
                0xFF00FF);
    }
  }
  const auto bg = CreateImage(files, "bg_sea.png");
  EXPECT_EQ(bg->width, 1024);
  EXPECT_EQ(bg->height, 700);
  const auto pixel = [&](const CHBitmap& image, int x, int y) {
    // Pixels are 4 bytes each, row after row. For example, (1023,699) in the 1024-wide background
    // starts at (699 × 1024 + 1023) × 4 = 2867196.
    const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    return p[2] << 16 | p[1] << 8 | p[0];
  };
  for (const auto& [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 699}, {1023, 699}}) {
    EXPECT_EQ(pixel(*bg, x, y), 0xFF00FF);
  }
  EXPECT_NE(pixel(*bg, 512, 350), 0xFF00FF);
  const auto location = CreateImage(files, "bg_sea_pop01.png");
  EXPECT_EQ(std::tie(location->width, location->height), std::make_tuple(439, 228));
  EXPECT_EQ(pixel(*location, 0, 0), 0xFF00FF);
}

TEST_F(ShippedSkin, FontIsElectrolizeAndBothMessageSectionsAreComplete) {
  const PgEnvInfo main = Parse("environment_sg.xml", "sea");
  const auto fonts = LoadFontFiles(files, main.fontFiles);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(FamilyName(fonts[0].bytes), "Electrolize");
  // The font's licence text must be in the archive beside it.
  EXPECT_TRUE(files.LoadFile("Electrolize-OFL.txt").has_value());

  for (const wchar_t* section : {L"SEA", L"IND"}) {
    SCOPED_TRACE(platform::WideToUtf8(section));
    ASSERT_TRUE(LoadMsgFromINI(section, files));
    int loaded = 0;
    for (int n = 0; n < kMessageCount; ++n)
      loaded += GetMessageText(n).starts_with(L"Undef") ? 0 : 1;
    EXPECT_EQ(loaded, kMessageCount);
  }
  // The newest message arrives whole (the reader cuts a text at ";").
  ASSERT_TRUE(LoadMsgFromINI(L"SEA", files));
  // Comparing against the built-in text catches a message that was cut short. The "Undef" count
  // above would still count such a message as loaded.
  EXPECT_EQ(GetMessageText(kMessageCount - 1), BuiltInMessages()[kMessageCount - 1]);
}

}  // namespace
