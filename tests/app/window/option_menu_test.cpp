// The language list below the main window's option button, on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <sstream>

#include "app/patch_process.h"
#include "app/window/main_window.h"
#include "app/window/qt_ui_host.h"
#include "app/window/secondary_windows.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/memory_resources.h"
#include "support/temp_folder.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_fixtures.h"

namespace {

using testing_support::BandsPng;

// Two entries of 10-pixel frames, 40 and 50 pixels wide, below an option button at (200, 30)
// with a 15-pixel frame; a static that tells the region the skin was built for.
constexpr const char* kLayout = R"(<ENVIROMENT_SETTING>
  <MAIN_BG IMG="bg.png" />
  <PROGRASS1 IMG="bar.png" PX="0" PY="45" X="0" Y="45" W="0" H="0" />
  <PROGRASS2 IMG="bar.png" PX="0" PY="55" X="0" Y="55" W="0" H="0" />
  <LNIMAGE ICON="0" IMG="en.png" TEXT="sea" />
  <LNIMAGE ICON="4" IMG="id.png" TEXT="id" />
  <BTN ID="4" TYPE="6" X="200" Y="30" IMG="btn.png" STATE_CNT="4" />
  <SEA><STATIC ID="region" TEXT="sea" /></SEA>
  <ID><STATIC ID="region" TEXT="id" /></ID>
</ENVIROMENT_SETTING>)";

// Language indices the tests use: kSea is the one the app starts in, and kIndonesian is the second
// entry's, as items()[1].language shows.
constexpr int kSea = 5;
constexpr int kIndonesian = 7;

class OptionMenuTest : public testing::Test {
 protected:
  OptionMenuTest() {
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    files.files["environment_sg.xml"] = kLayout;
    files.files["bg.png"] = BandsPng(300, {0xFF000000}, 200);
    files.files["bar.png"] = BandsPng(100, {0xFF00FF00}, 8);
    files.files["btn.png"] = BandsPng(15, {0xFF202020, 0xFF404040, 0xFF606060, 0xFF808080}, 15);
    files.files["en.png"] = BandsPng(40, {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444}, 10);
    files.files["id.png"] = BandsPng(50, {0xFF555555, 0xFF666666, 0xFF777777, 0xFF888888}, 10);
    // The config is made under "en" and later read back under the same name; that is how a test
    // sees a saved language.
    app.config = std::make_unique<CConfigXml>("en");
    app.languageIndex = kSea;
    // The layout is dirty, so RenderFrame builds the skin in kSea, and the region static reads
    // "sea".
    app.layoutDirty = true;
    window = std::make_unique<MainWindow>(app, host, files, L"Korvantis Patcher (test)");
    SetMainWindowWidget(window.get());
    window->RenderFrame();
    window->show();
  }

  ~OptionMenuTest() override { SetMainWindowWidget(nullptr); }

  COptionMenu& menu() { return window->optionMenu(); }

  std::wstring RegionText() const {
    for (const StaticInfo& text : window->skin().statics) {
      if (text.id == "region") return text.text;
    }
    return L"<none>";
  }

  // Presses on the entry at `pressY` and releases at `releaseY` (list coordinates).
  void PressAndRelease(int pressY, int releaseY) {
    // Each press and release comes after a move to the same row, since the list tracks the entry
    // under the mouse from moves.
    menu().OnListMouseMove(5, pressY);
    menu().OnListButtonDown(5, pressY);
    menu().OnListMouseMove(5, releaseY);
    menu().OnListButtonUp(5, releaseY);
  }

  testing_support::TempWorkingFolder folder;
  testing_support::MemoryResources files;
  QtUiHost host;
  CPatchProcess app{host};
  std::unique_ptr<MainWindow> window;
};

TEST_F(OptionMenuTest, OpensRightAlignedTwoPixelsBelowTheButton) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  ASSERT_TRUE(menu().isOpen());
  // Width of the widest entry; 10 + 10 + 1 rows; right edge on the button's right edge.
  EXPECT_EQ(menu().listRect(), QRect(200 + 15 - 50, 30 + 15 + 2, 50, 21));
  // The list's corner (165, 47) mapped to the screen: the list is its own top-level window.
  EXPECT_EQ(menu().window()->pos(), window->mapToGlobal(QPoint(165, 47)));
  ASSERT_EQ(menu().items().size(), 2u);
  EXPECT_EQ(menu().items()[1].language, kIndonesian);
}

TEST_F(OptionMenuTest, ASecondClickClosesWithoutAChange) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(app.languageIndex, kSea);
  // No Config.ini appears in the temporary working folder, so nothing was saved.
  EXPECT_FALSE(std::ifstream("Config.ini").good());
}

TEST_F(OptionMenuTest, EntriesFollowTheMouse) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  const struct {
    int y;
    int first, second;
  } steps[] = {{0, 1, 0}, {9, 1, 0}, {10, 0, 1}, {20, 0, 1}, {21, 0, 1}, {-1, 0, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.y);
    menu().OnListMouseMove(5, step.y);
    EXPECT_EQ(menu().items()[0].state, step.first);
    EXPECT_EQ(menu().items()[1].state, step.second);
  }
  // Pressing on row 3 puts the first entry in state 2 and clears the second.
  menu().OnListButtonDown(5, 3);
  EXPECT_EQ(menu().items()[0].state, 2);
  EXPECT_EQ(menu().items()[1].state, 0);
}

TEST_F(OptionMenuTest, ReleasingOverAnotherLanguageSavesItAndRebuildsTheSkin) {
  EXPECT_EQ(RegionText(), L"sea");
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  // Row 15 lies in the second entry, so both the press and the release hit the Indonesian entry.
  PressAndRelease(15, 15);
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(app.languageIndex, kIndonesian);
  EXPECT_EQ(CConfigXml("en").nation, kIndonesian);
  // The new language's group shows only after the next RenderFrame rebuilds the skin.
  window->RenderFrame();
  EXPECT_EQ(RegionText(), L"id");
}

TEST_F(OptionMenuTest, TheCurrentLanguageSavesNothing) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  PressAndRelease(3, 3);
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(app.languageIndex, kSea);
  // layoutDirty stays false, so the skin is not rebuilt.
  EXPECT_FALSE(app.layoutDirty);
  EXPECT_FALSE(std::ifstream("Config.ini").good());
}

TEST_F(OptionMenuTest, LeavingTheListClosesIt) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  menu().OnListMouseLeave();  // the mouse never came in: nothing is tracked yet
  EXPECT_TRUE(menu().isOpen());
  menu().OnListMouseMove(5, 5);
  menu().OnListMouseLeave();
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(app.languageIndex, kSea);
}

TEST_F(OptionMenuTest, FollowsTheOwnerWhenItMoves) {
  window->optionMenu().ToggleLanguageMenu(*window, window->skin(), app);
  // The list must move with its owner and keep the same offset from the button.
  window->move(window->pos() + QPoint(30, 20));
  QCoreApplication::processEvents();
  EXPECT_EQ(menu().window()->pos(), window->mapToGlobal(QPoint(165, 47)));
}

}  // namespace
