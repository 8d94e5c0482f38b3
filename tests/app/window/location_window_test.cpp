// The "Select Location" window on Qt's offscreen platform, with a small location layout held in
// memory.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "app/patch_process.h"
#include "app/window/main_window.h"
#include "app/window/modal_window.h"
#include "app/window/patch_thread_wait.h"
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

// A close button (TYPE 2) besides the radio buttons and OK: the shipped layout has none.
constexpr const char* kLocationLayout = R"(<ENVIROMENT_SETTING>
  <MAIN_BG IMG="pop.png" />
  <BTN ID="21" TYPE="14" X="12" Y="50" IMG="check.png" STATE_CNT="4" />
  <BTN ID="22" TYPE="14" X="12" Y="70" IMG="check.png" STATE_CNT="4" />
  <BTN ID="3" TYPE="99" X="155" Y="180" PX="100" PY="11" IMG="check.png" STATE_CNT="4" TEXT="OK" />
  <BTN ID="30" TYPE="2" X="400" Y="5" IMG="check.png" STATE_CNT="4" />
  <STATIC X="0" Y="0" W="439" H="40" TEXT="Select Location" />
</ENVIROMENT_SETTING>)";

// The main window's layout: a 600 by 400 background, used only by the last test, which expects the
// location window centred in it.
constexpr const char* kMainLayout = R"(<ENVIROMENT_SETTING>
  <MAIN_BG IMG="bg.png" />
  <PROGRASS1 IMG="bar.png" PX="0" PY="45" X="0" Y="45" W="0" H="0" />
  <PROGRASS2 IMG="bar.png" PX="0" PY="55" X="0" Y="55" W="0" H="0" />
  <BTN ID="10" TYPE="10" X="10" Y="10" IMG="check.png" STATE_CNT="4" />
</ENVIROMENT_SETTING>)";

class LocationWindowTest : public testing::Test {
 protected:
  // Loads the built-in messages, puts both layouts and their pictures into memory, and records
  // every message box's text, answering OK.
  LocationWindowTest() {
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    files.files[std::string(kLocationLayoutFile)] = kLocationLayout;
    files.files["environment_sg.xml"] = kMainLayout;
    files.files["pop.png"] = BandsPng(439, {0xFF102030}, 228);
    files.files["bg.png"] = BandsPng(600, {0xFF000000}, 400);
    files.files["bar.png"] = BandsPng(100, {0xFF00FF00}, 8);
    files.files["check.png"] = BandsPng(15, {0xFF202020, 0xFF404040, 0xFF606060, 0xFF808080}, 15);
    host.SetBoxRunner([this](const std::wstring& text, const std::wstring&, unsigned, QWidget*) {
      boxes.push_back(text);
      return mb::kAnswerOk;
    });
  }

  // Opens the location window without a parent at 0, 0 and without running a modal loop, so the
  // test can click in it. A failed open is recorded as a test failure, but the window is still
  // returned.
  std::unique_ptr<CModalWindow> OpenWindow() {
    auto window = std::make_unique<CModalWindow>(files, host, location);
    EXPECT_TRUE(window->Open(nullptr, 0, 0, std::string(kLocationLayoutFile), "sea"));
    return window;
  }

  // FindButton must find the id; the flag is read directly, without a click.
  static bool Checked(const CModalWindow& window, int id) {
    return window.FindButton(id)->checkedFlag;
  }

  testing_support::TempWorkingFolder folder;
  testing_support::MemoryResources files;
  QtUiHost host;
  // Shared with the window, which writes the chosen button's index into it; -1 means nothing
  // chosen, as the first tests show.
  std::atomic<int> location{-1};
  std::vector<std::wstring> boxes;
};

TEST_F(LocationWindowTest, OkAndCloseAreRefusedWhileNoLocationIsChosen) {
  auto window = OpenWindow();
  // OK and the TYPE 2 close button at id 30 are both refused while nothing is chosen.
  for (int id : {CModalWindow::kOkButtonId, 30}) {
    SCOPED_TRACE(id);
    window->FindButton(id)->click();
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(window->result(), 0);
  }
  // Escape and closing the window itself are refused as well; the window stays open and location
  // stays -1.
  QTest::keyClick(window->window(), Qt::Key_Escape);
  window->window()->close();
  EXPECT_TRUE(window->isOpen());
  EXPECT_EQ(location, -1);
}

TEST_F(LocationWindowTest, TheRadioButtonsLeaveExactlyOneChecked) {
  auto window = OpenWindow();
  EXPECT_FALSE(Checked(*window, 21));
  EXPECT_FALSE(Checked(*window, 22));
  // Each click checks its own button and unchecks the other. Clicking 22 a second time leaves it
  // checked and location at 1.
  const struct {
    int click;
    int location;
    bool first, second;
  } steps[] = {
      {21, 0, true, false}, {22, 1, false, true}, {22, 1, false, true}, {21, 0, true, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.click);
    window->FindButton(step.click)->click();
    EXPECT_EQ(location, step.location);
    EXPECT_EQ(Checked(*window, 21), step.first);
    EXPECT_EQ(Checked(*window, 22), step.second);
    EXPECT_TRUE(window->isOpen());
  }
}

TEST_F(LocationWindowTest, OkEndsWithOneAndCloseWithTwoOnceALocationIsChosen) {
  for (const auto& [id, result] : {std::pair{CModalWindow::kOkButtonId, 1}, std::pair{30, 2}}) {
    SCOPED_TRACE(id);
    // Reset so that each new window opens with nothing checked.
    location = -1;
    auto window = OpenWindow();
    window->FindButton(22)->click();
    window->FindButton(id)->click();
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(window->result(), result);
  }
}

TEST_F(LocationWindowTest, OpensWithTheCurrentLocationCheckedAndPressed) {
  // Index 5 matches no button, so neither button is checked or pressed.
  for (int index : {0, 1, 5}) {
    SCOPED_TRACE(index);
    location = index;
    auto window = OpenWindow();
    EXPECT_EQ(Checked(*window, 21), index == 0);
    EXPECT_EQ(Checked(*window, 22), index == 1);
    EXPECT_EQ(window->FindButton(21)->state() == button_state::kPressed, index == 0);
    EXPECT_EQ(window->FindButton(22)->state() == button_state::kPressed, index == 1);
  }
}

TEST_F(LocationWindowTest, IsTheLayoutsSizeAndOffsetsCaptionsByHalfTheirPxAndPy) {
  auto window = OpenWindow();
  EXPECT_EQ(window->window()->size(), QSize(439, 228));
  EXPECT_TRUE(window->window()->windowFlags().testFlag(Qt::FramelessWindowHint));
  // PX 100 and PY 11 halve to 50 and 5; integer division drops the half.
  EXPECT_EQ(window->FindButton(CModalWindow::kOkButtonId)->textOffset(), QPoint(50, 5));
}

TEST_F(LocationWindowTest, AMissingLayoutGivesMinusOneWithoutAWindow) {
  files.files.erase(std::string(kLocationLayoutFile));
  CModalWindow window(files, host, location);
  // A missing layout makes DoModal return -1 without ever creating a window.
  EXPECT_EQ(window.DoModal(nullptr, 0, 0, std::string(kLocationLayoutFile), "sea"), -1);
  EXPECT_EQ(window.window(), nullptr);
}

// Reads Config.ini in the working directory, the fixture's temporary folder. The result is empty
// when the file does not exist.
std::string ReadConfig() {
  std::ifstream in("Config.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole path from the main window: the modal loop runs, the test clicks in it.
TEST_F(LocationWindowTest, OkSavesTheLocationAndCloseSavesNothing) {
  // The patch thread is only started here, so the test shuts it down at the end.
  CPatchProcess app{host};
  app.config = std::make_unique<CConfigXml>("en");
  app.connection.defaultPatchHost = "127.0.0.1";
  app.connection.defaultPatchPort = 1;  // nothing listens: the patch thread ends at once
  app.layoutDirty = true;
  MainWindow window(app, host, files, L"Korvantis Patcher (test)");
  SetMainWindowWidget(&window);
  window.RenderFrame();  // the skin, and with it the window's size, as at start-up
  window.show();
  const struct {
    int click;
    int result;
    const char* saved;
  } cases[] = {{30, 2, ""}, {CModalWindow::kOkButtonId, 1, "SERVER=1"}};
  // Close runs first while Config.ini is still empty. Running OK first would write SERVER=1 and
  // make the empty check fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.click);
    app.selectedServerIndex = -1;
    QPoint shownAt;
    // The zero-delay timer fires inside the modal loop that RunSelectLocation starts. This is the
    // only place where the test can click in the window while the call is still running.
    QTimer::singleShot(0, [&] {
      CModalWindow* modal = CModalWindow::Current();
      ASSERT_NE(modal, nullptr);
      // Measured against the main window, so the check does not depend on where the main window
      // itself stands.
      shownAt = modal->window()->pos() - window.pos();
      modal->FindButton(22)->click();
      modal->FindButton(c.click)->click();
    });
    EXPECT_EQ(RunSelectLocation(window, window.resources(), app), c.result);
    // Centred in the main window: ((600 - 439) / 2, (400 - 228) / 2) gives (80, 86).
    EXPECT_EQ(shownAt, QPoint((600 - 439) / 2, (400 - 228) / 2));
    EXPECT_EQ(CModalWindow::Current(), nullptr);
    if (*c.saved == '\0') {
      EXPECT_EQ(ReadConfig(), "");
    } else {
      EXPECT_NE(ReadConfig().find(c.saved), std::string::npos);
    }
    // The click on 22 sets index 1 in both cases, even when Close ends the window and nothing is
    // saved.
    EXPECT_EQ(app.selectedServerIndex, 1);
  }
  // The host shuts down and the patch thread is waited for before the main-window pointer is
  // cleared.
  host.BeginShutdown();
  WaitForPatchThreadServingCalls(app);
  SetMainWindowWidget(nullptr);
}

}  // namespace
