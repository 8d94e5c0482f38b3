// The main window on Qt's offscreen platform, built from a small layout held in memory.

#include "app/window/main_window.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/patch_process.h"
#include "app/window/frame_change.h"
#include "app/window/patch_thread_wait.h"
#include "app/window/qt_ui_host.h"
#include "common/log/throw_type.h"
#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "config/user_info.h"
#include "patch/identity_files.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/key_files.h"
#include "publish/release_writer.h"
#include "support/demo_release.h"
#include "support/memory_resources.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "ui/layout/site_list.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/open_link.h"
#include "ui/qt/skin_fixtures.h"
#include "ui/qt/skin_text.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BandsPng;
using testing_support::InkedColumns;
using testing_support::Rgb;

// Fill colour of every band of bg.png except the first. The pixel checks below treat it as
// "nothing drawn here": Rgb compares against it, and InkedColumns skips columns of only this
// colour.
constexpr std::uint32_t kBackground = 0x101030;

// Layout of a 300x200 window in which each control sits on its own row, so one test can read one
// control's pixels without the others. The two PROGRASS bars start at y 45 and 55, and the three
// aligned STATICs take rows 60, 72 and 84. BTN types 0, 9, 11 and 32 carry links, and so does type
// 4. The SEA and ID blocks hold region-specific statics that the region test switches between.
constexpr const char* kLayout = R"(<ENVIROMENT_SETTING>
  <MAIN_BG IMG="bg.png" />
  <MSG X="0" Y="20" W="300" H="20" TEXT_COLOR="0xffffff" />
  <VERSION X="0" Y="180" W="300" H="20" TEXT_COLOR="0xffffff" />
  <PROGRASS1 IMG="bar.png" PX="0" PY="45" X="0" Y="45" W="0" H="0" />
  <PROGRASS2 IMG="bar.png" PX="0" PY="55" X="0" Y="55" W="0" H="0" />
  <EDIT ID="15" TYPE="0" X="0" Y="100" W="100" H="20" LIMIT_LEN="20" />
  <EDIT ID="16" TYPE="1" X="0" Y="125" W="100" H="20" LIMIT_LEN="15" />
  <BTN ID="1" TYPE="1" X="200" Y="100" IMG="btn.png" STATE_CNT="4" />
  <BTN ID="2" TYPE="2" X="280" Y="20" IMG="btn.png" STATE_CNT="4" />
  <BTN ID="3" TYPE="3" X="200" Y="130" IMG="btn.png" STATE_CNT="4" />
  <BTN ID="4" TYPE="4" X="230" Y="130" IMG="btn.png" STATE_CNT="4" LINK="https://x.example/4" />
  <BTN ID="5" TYPE="5" X="260" Y="130" IMG="btn.png" STATE_CNT="4" />
  <BTN ID="20" TYPE="0" X="120" Y="100" IMG="btn.png" STATE_CNT="4" LINK="https://x.example/0" />
  <BTN ID="21" TYPE="9" X="140" Y="100" IMG="btn.png" STATE_CNT="4" LINK="https://x.example/9" />
  <BTN ID="22" TYPE="11" X="160" Y="100" IMG="btn.png" STATE_CNT="4" LINK="https://x.example/11" />
  <BTN ID="23" TYPE="32" X="180" Y="100" IMG="btn.png" STATE_CNT="4" LINK="https://x.example/32" />
  <STATIC ID="lefttime" X="0" Y="150" W="300" H="20" FMT="%d:%02d" TEXT="-" />
  <STATIC X="0" Y="60" W="300" H="12" TEXT="L" ALIGN="0" />
  <STATIC X="0" Y="72" W="300" H="12" TEXT="C" ALIGN="1" />
  <STATIC X="0" Y="84" W="300" H="12" TEXT="R" ALIGN="2" />
  <SEA><STATIC ID="region" TEXT="sea" /></SEA>
  <ID><STATIC ID="region" TEXT="id" /></ID>
</ENVIROMENT_SETTING>)";

// One call to the box runner, kept so a test can check which message was shown, its caption, its
// style bits and whether a parent widget was passed.
struct Box {
  std::wstring text;
  std::wstring caption;
  unsigned style;
  bool owned;
};

// Fixture that wires a QtUiHost, a CPatchProcess and an in-memory resource set into a MainWindow.
// It replaces message boxes and browser opening with recorders, so no test blocks on a dialog or
// launches a browser. Members are destroyed in reverse order, so the window goes before the app
// and host it holds. The temp working folder is declared first, so it outlives files that tests
// write into the current directory.
class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    // An ENG section with no entries, so the message table used in these tests holds nothing
    // beyond the built-in messages.
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    files.files["environment_sg.xml"] = kLayout;
    // The top rows carry the colour key: they are cut out of the window.
    files.files["bg.png"] = [] {
      // 20 bands; with 10 rows each the image is 300x200, which is the window size the first test
      // expects. Only band 0, rows 0 to 9, differs from kBackground.
      std::vector<std::uint32_t> bands(20, 0xFF000000 | kBackground);
      bands[0] = 0xFFFF00FF;
      return BandsPng(300, bands, 10);
    }();
    // One 8-row band, 100 pixels wide: a bar's full width is 100, so a fraction f fills the first
    // 100*f columns.
    files.files["bar.png"] = BandsPng(100, {0xFF00FF00}, 8);
    // Four 15-row bands, one per state, to match STATE_CNT="4". Each button is therefore 15x15, as
    // the snapshot and geometry checks below expect.
    files.files["btn.png"] = BandsPng(15, {0xFF202020, 0xFF404040, 0xFF606060, 0xFF808080}, 15);
    host.SetBoxRunner([this](const std::wstring& text, const std::wstring& caption, unsigned style,
                             QWidget* owner) {
      // The reply is read from `answer` at call time, so a test can set it before the action that
      // asks its question.
      boxes.push_back({text, caption, style, owner != nullptr});
      return answer;
    });
    SetBrowserOpener([this](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
    // Site lists are process-wide, so they are cleared here and again in the destructor; a list
    // built by one test would otherwise be seen by the next.
    ProcessSiteLists() = SiteLists{};
    // Marks the layout for a rebuild, so the first RenderFrame builds the skin from `files`.
    app.layoutDirty = true;
  }

  ~MainWindowTest() override {
    // The window is destroyed before the global pointer to it is cleared and before the browser
    // opener, which captures this fixture, is reset.
    window.reset();
    ProcessSiteLists() = SiteLists{};
    SetMainWindowWidget(nullptr);
    SetBrowserOpener({});
  }

  // kLayout with `elements` added at the end of its root.
  static std::string LayoutWith(const std::string& elements) {
    std::string layout = kLayout;
    // rfind finds the one closing root tag, and the new elements go just in front of it, so they
    // become the root's last children.
    layout.insert(layout.rfind("</ENVIROMENT_SETTING>"), elements);
    return layout;
  }

  void Build() {
    // Building needs the box runner and the site lists that the constructor set up. A test that
    // edits `files` must do so before this call.
    window = std::make_unique<MainWindow>(app, host, files, L"Korvantis Patcher (test)");
    SetMainWindowWidget(window.get());
    // The test moves `mouse` in window coordinates, and the window reads it back as a global
    // position, as it would read a real cursor.
    window->cursorPosition = [this] { return window->mapToGlobal(mouse); };
    // Time as the window sees it is only `tick`, so a time-based test advances the clock by
    // setting it.
    window->tickCount = [this] { return tick; };
    ASSERT_TRUE(window->RenderFrame());
    // Called after the first frame, once the skin that holds any news frames exists.
    window->OpenPendingNewsFrames();
  }

  std::wstring StaticText(std::string_view id) const {
    for (const StaticInfo& text : window->skin().statics) {
      if (text.id == id) return text.text;
    }
    return L"<none>";
  }

  // TempWorkingFolder: files the code writes to the current directory, such as UserInfo.ini, land
  // in a folder of this test's own.
  testing_support::TempWorkingFolder folder;
  testing_support::MemoryResources files;
  QtUiHost host;
  // Must follow `host` among the members, since it is constructed with it.
  CPatchProcess app{host};
  std::unique_ptr<MainWindow> window;
  std::vector<Box> boxes;
  // Default reply of the recording box runner; a test changes it before the question is asked.
  int answer = mb::kAnswerOk;
  std::vector<std::string> opened;
  // Starts outside the 300x200 window, so no button is hovered until a test moves it.
  QPoint mouse{-100, -100};
  std::uint32_t tick = 0;
};

TEST_F(MainWindowTest, TakesTheBackgroundsSizeAndShapeFromTheColourKey) {
  Build();
  EXPECT_EQ(window->size(), QSize(300, 200));
  EXPECT_EQ(window->frame().size(), QSize(300, 200));
  // (5, 5) lies in the key-coloured rows 0 to 9 and is cut out of the mask, while (5, 15) in row
  // band 1 stays inside.
  EXPECT_FALSE(window->mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(window->mask().contains(QPoint(5, 15)));
  EXPECT_EQ(window->windowTitle(), "Korvantis Patcher (test)");
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(MainWindowTest, ALanguageChangeRebuildsTheSkinForItsRegion) {
  Build();
  EXPECT_EQ(StaticText("region"), L"sea");
  // The button's address tells whether the skin was rebuilt: a rebuild makes new buttons.
  const CCTButton* before = window->skin().FindButton(1);
  window->RenderFrame();
  EXPECT_EQ(window->skin().FindButton(1), before);  // no rebuild without a change
  // The test expects index 7 to pick the <ID> block instead of <SEA>. The change has no effect
  // until layoutDirty is set as well.
  app.languageIndex = 7;
  app.layoutDirty = true;
  window->RenderFrame();
  // RenderFrame clears the flag once it has rebuilt.
  EXPECT_FALSE(app.layoutDirty);
  EXPECT_EQ(StaticText("region"), L"id");
  EXPECT_NE(window->skin().FindButton(1), nullptr);
}

TEST_F(MainWindowTest, MissingPartsLeaveTheWindowUnpaintedButRunning) {
  const struct {
    const char* name;
    const char* member;
    std::size_t boxes;
    bool controls;
  } cases[] = {{"layout", "environment_sg.xml", 1, false},
               {"background", "bg.png", 0, true},
               {"progress image", "bar.png", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a full copy of the resources and drops one file, so only that one is
    // missing.
    testing_support::MemoryResources incomplete = files;
    incomplete.files.erase(c.member);
    boxes.clear();
    app.layoutDirty = true;
    MainWindow broken(app, host, incomplete, L"Korvantis Patcher (test)");
    EXPECT_FALSE(broken.RenderFrame());
    EXPECT_EQ(boxes.size(), c.boxes);  // "Load failed for Res.zip" for the layout only
    // When only an image is missing, the controls are still made; when the layout is missing, none
    // are.
    EXPECT_EQ(broken.skin().FindButton(2) != nullptr, c.controls);
    EXPECT_EQ(broken.skin().FindEdit(16) != nullptr, c.controls);
  }
}

TEST_F(MainWindowTest, StatusLineShowsEachKindOfStatus) {
  Build();
  // Case 1: an empty format shows message 24 alone. Case 2: ID 0xFFFF shows the format as given,
  // %s untouched. Case 3: the message text replaces %s inside the format.
  const std::wstring message = BuiltInMessages()[24];
  const struct {
    const wchar_t* format;
    int id;
    std::wstring shown;
  } cases[] = {
      {L"", 24, message},
      {L"Plain %s text", 0xFFFF, L"Plain %s text"},
      {L"Got %s now", 24, L"Got " + message + L" now"},
  };
  const QRect line(0, 20, 300, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id);
    app.SetStatus(c.format, c.id);
    ASSERT_TRUE(window->RenderFrame());
    // The expected row is drawn apart, using the same skin font (size 12, not bold) and white pen,
    // left-aligned and centred vertically in a 300x20 box. The window's row must match it pixel
    // for pixel.
    QImage expected(300, 20, QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor::fromRgb(kBackground));
    {
      QPainter painter(&expected);
      painter.setFont(SkinQFont(CreateSkinFont(false, kFallbackFontFace, 12, false, false)));
      painter.setPen(Qt::white);
      painter.drawText(QRect(0, 0, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, ToQString(c.shown));
    }
    EXPECT_EQ(window->frame().copy(line), expected);
  }
}

// The layout puts "Time left", right-aligned, on the status line's row: a long status is cut
// short before it, with room between, and never drawn over it.
TEST_F(MainWindowTest, ALongStatusStopsShortOfTheTextOnItsRow) {
  // Right-aligned text on the same rectangle as MSG (0, 20, 300, 20).
  files.files["environment_sg.xml"] = LayoutWith(
      "<STATIC X='0' Y='20' W='300' H='20' TEXT='Time left : 1 Min 16 Sec' ALIGN='2' />");
  // Sets an empty status, so the first snapshot of the row holds only the time-left text.
  app.SetStatus(L"", 0xFFFF);
  Build();
  const QRect line(0, 20, 300, 20);
  const QImage alone = window->frame().copy(line);
  const auto timeLeft = InkedColumns(alone, alone.rect(), kBackground);
  ASSERT_FALSE(timeLeft.empty());
  const int start = timeLeft.front();
  // The right-aligned text must start well inside the right part of the row, or the check below
  // has no room to be meaningful.
  ASSERT_GT(start, 100);

  app.SetStatus(std::wstring(200, L'W'), 0xFFFF);
  ASSERT_TRUE(window->RenderFrame());
  const QImage both = window->frame().copy(line);
  // From four columns left of the time text to the row's end must be unchanged. For example, if
  // the text starts at column 220, columns 216 to 299 are compared.
  const QRect kept(start - 4, 0, 300 - (start - 4), 20);
  EXPECT_EQ(both.copy(kept), alone.copy(kept));
  // The status was still drawn in the part left to it.
  EXPECT_FALSE(InkedColumns(both, QRect(0, 0, start - 4, 20), kBackground).empty());
}

TEST_F(MainWindowTest, StaticAlignValuesAreTextDrawingBits) {
  Build();
  const struct {
    int top;
    int from, to;  // where the ink must lie
  } cases[] = {{60, 0, 100}, {72, 100, 200}, {84, 200, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    const auto columns = InkedColumns(window->frame(), QRect(0, c.top, 300, 12), kBackground);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), c.from);
    EXPECT_LT(columns.back(), c.to);
  }
}

TEST_F(MainWindowTest, ProgressBarsFollowTheFractions) {
  app.totalFraction = 0.5f;
  app.stepFraction = 0.25f;
  Build();
  // Bar 1 starts at x 0, y 45 and is 8 rows high, so row 48 is inside it. totalFraction 0.5 of the
  // 100-pixel image fills columns 0 to 49, so column 50 shows the background. Bar 2 at y 55 (row
  // 58) with stepFraction 0.25 fills columns 0 to 24.
  EXPECT_EQ(Rgb(window->frame(), 49, 48), 0x00FF00u);
  EXPECT_EQ(Rgb(window->frame(), 50, 48), kBackground);
  EXPECT_EQ(Rgb(window->frame(), 24, 58), 0x00FF00u);
  EXPECT_EQ(Rgb(window->frame(), 25, 58), kBackground);
}

// The download below runs at 1000 bytes a second; unpacking the 120000 bytes takes one more.
TEST_F(MainWindowTest, TimeLeftChangesAtMostOnceASecondAndShowsDashesUntilTheSpeedIsKnown) {
  // The first frame takes 10000 as the start of the one-second interval. Every later step is
  // measured from the last update, at least 1000 ticks back.
  tick = 10000;
  Build();  // the first frame only records the time
  // 120000 bytes a second, so unpacking 120000 bytes adds one second to each estimate.
  app.prepareRate = 120000.0f;
  app.prepareCurrentBytes = 1;  // a measured unpacking rate
  const struct {
    std::uint32_t tick;
    int state;
    std::uint64_t total;
    std::uint64_t received;
    const wchar_t* shown;
  } steps[] = {{10900, 1, 0, 0, L"-"},             // not yet a second
               {11001, 1, 0, 0, L"0:00"},          // checking versions: nothing is fetched
               {11500, 3, 120000, 500, L"0:00"},   // not yet a second
               {12002, 3, 120000, 1002, L"-: -"},  // half a second of transfer is too little
               {13003, 3, 120000, 2003, L"-: -"},
               {14004, 3, 120000, 3004, L"1:58"},  // 117 s to fetch, 1 s to unpack
               {14500, 3, 120000, 3500, L"1:58"},  // not yet a second
               {15005, 3, 120000, 4005, L"1:57"},
               {16006, 0, 120000, 120000, L"0:00"}};  // done
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tick);
    tick = step.tick;
    app.patchThreadState = step.state;
    app.totalBytes = step.total;
    app.SetDownloadCurrentBytes(step.received);
    // At state 0 the unpacking is marked complete too, so nothing is left and the estimate is
    // 0:00.
    if (step.state == 0) app.prepareDoneBytes = step.total;
    window->RenderFrame();
    EXPECT_EQ(StaticText("lefttime"), step.shown);
  }
}

TEST_F(MainWindowTest, LinkTypesOpenTheirLinksAndTypeFourIsNeverMade) {
  Build();
  // Type 4 gets no button, even with a LINK.
  EXPECT_EQ(window->skin().FindButton(4), nullptr);
  // 4 has no button and 99 is not in the layout, so both commands must open nothing and show no
  // box. The order of `opened` also shows that each link opens once, in click order.
  for (int id : {20, 21, 22, 23, 4, 99}) window->OnCommand(id);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://x.example/0", "https://x.example/9",
                                              "https://x.example/11", "https://x.example/32"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, HoverAndHandCursorOnlyWhileTheWindowIsEnabled) {
  Build();
  // Button 20 is at (120, 100) and 15x15, so (125, 105) lies inside it.
  mouse = QPoint(125, 105);  // over the link button 20
  // With the window disabled the frame must show neither the hover state nor the link cursor,
  // though the mouse is on the button.
  app.windowEnabled = false;
  window->RenderFrame();
  EXPECT_EQ(window->skin().FindButton(20)->state(), button_state::kNormal);
  EXPECT_FALSE(window->hoverLink());
  app.windowEnabled = true;
  window->RenderFrame();
  EXPECT_EQ(window->skin().FindButton(20)->state(), button_state::kHover);
  EXPECT_TRUE(window->hoverLink());
  EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
  // (205, 105) is inside start button 1 at (200, 100), which has no LINK, so the cursor goes back
  // to an arrow.
  mouse = QPoint(205, 105);  // the start button has no link
  window->RenderFrame();
  EXPECT_FALSE(window->hoverLink());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, StartRunsOnlyWhileNoPatchThreadRuns) {
  // With no update pending, start goes on to check the account fields instead of updating first.
  app.updatePending = false;
  Build();
  // Any non-zero state counts as running: the start command is ignored, and the next frame draws
  // the button disabled.
  app.patchThreadState = 1;
  window->OnCommand(1);
  EXPECT_TRUE(boxes.empty());
  window->RenderFrame();
  EXPECT_EQ(window->skin().FindButton(1)->state(), button_state::kDisabled);
  app.patchThreadState = 0;
  window->OnCommand(1);
  ASSERT_EQ(boxes.size(), 1u);  // both fields empty
  EXPECT_EQ(boxes[0].text, BuiltInMessages()[47]);
  EXPECT_EQ(boxes[0].caption, app.gameName);
  // The box is given the window as its parent.
  EXPECT_TRUE(boxes[0].owned);
}

TEST_F(MainWindowTest, EnterInThePasswordFieldActsAsStart) {
  app.updatePending = false;
  Build();
  // Edit 15 (TYPE 0, the account) ignores Return. Edit 16 (TYPE 1) runs start, which finds both
  // fields empty and shows message 47.
  QTest::keyClick(window->skin().FindEdit(15), Qt::Key_Return);
  // Lets queued events run, since the keypress may reach start through a queued call.
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.empty());
  QTest::keyClick(window->skin().FindEdit(16), Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, BuiltInMessages()[47]);
}

TEST_F(MainWindowTest, TabCyclesThroughTheFields) {
  Build();
  window->show();
  window->activateWindow();
  // Focus checks need an active window; on the offscreen platform this waits for Qt to report it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  SkinEdit* account = window->skin().FindEdit(15);
  SkinEdit* password = window->skin().FindEdit(16);
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_TRUE(account->hasFocus());
  QTest::keyClick(account, Qt::Key_Tab);
  EXPECT_TRUE(password->hasFocus());
  QTest::keyClick(password, Qt::Key_Tab);
  EXPECT_TRUE(account->hasFocus());
  // From the window again: the first field other than the one its Tab focused last.
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_TRUE(password->hasFocus());
}

// Qt selects a field's whole text when Tab brings the focus: typing would replace the
// remembered account name instead of extending it.
TEST_F(MainWindowTest, TabPutsTheCursorAtTheEndWithoutSelectingTheText) {
  // Stored with remembering on, so the window starts with "demo" in the account field.
  ASSERT_TRUE(SaveUserName(L"demo", true));
  Build();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  SkinEdit* account = window->skin().FindEdit(15);
  SkinEdit* password = window->skin().FindEdit(16);
  ASSERT_EQ(account->text(), "demo");  // the remembered name
  const struct {
    const char* name;
    QWidget* from;
    SkinEdit* to;
    const wchar_t* text;  // of `to` before the Tab
    int cursor;           // where the cursor was left in `to`
    const char* typed;
  } cases[] = {{"from the window", window.get(), account, L"demo", 4, "demox"},
               {"from the account field", account, password, L"pw", 0, "pwx"},
               {"from the password field", password, account, L"demo", 1, "demox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.to->SetText(c.text);
    c.to->setCursorPosition(c.cursor);
    c.from->setFocus();
    QTest::keyClick(c.from, Qt::Key_Tab);
    ASSERT_TRUE(c.to->hasFocus());
    EXPECT_FALSE(c.to->hasSelectedText());
    EXPECT_EQ(c.to->cursorPosition(), c.to->text().size());
    QTest::keyClicks(c.to, "x");
    EXPECT_EQ(c.to->text(), c.typed);
  }
}

TEST_F(MainWindowTest, RecoveryAsksFirstAndRememberIdIsStored) {
  Build();
  // Answering No to the recovery question must start no patch thread.
  answer = mb::kAnswerNo;
  window->OnCommand(3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, BuiltInMessages()[39]);
  // The low four bits of the style hold the button set.
  EXPECT_EQ(boxes[0].style & 0x0F, mb::kYesNo);
  EXPECT_EQ(app.patchThreadState, 0);
  const bool before = app.rememberId;
  // Button 5 flips rememberId and writes the new value to UserInfo.ini in the working folder. The
  // expected line follows from the value before the toggle: true before means "REMEMBER_ME=0"
  // after.
  window->OnCommand(5);
  EXPECT_NE(app.rememberId.load(), before);
  std::ifstream stored("UserInfo.ini");
  std::stringstream text;
  text << stored.rdbuf();
  EXPECT_NE(text.str().find(before ? "REMEMBER_ME=0" : "REMEMBER_ME=1"), std::string::npos);
}

// Geometry at the ends of the int range overflowed the controls' arithmetic: the layout brings
// it into range, and the skin is built and painted, each control on its own too.
TEST_F(MainWindowTest, HostileGeometryBuildsAndPaints) {
  const struct {
    const char* value;
    int position;
    int size;
  } cases[] = {{"2147483647", 16384, 16384}, {"-2147483648", -16384, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string v = c.value;
    const std::string size = " W='" + v + "' H='" + v + "'";
    // Each element puts the extreme value in one place: size alone (browser, wide static, edit
    // 17), position and size (far static), position alone (edit 18, button 31), or text offset
    // alone (button 30). Each clamp is then checked on its own.
    files.files["environment_sg.xml"] = LayoutWith(
        "<BROWSER X='10' Y='10'" + size + " LINK='about:blank' />" +  //
        "<STATIC X='10' Y='10'" + size + " TEXT='wide' />" +          //
        "<STATIC X='" + v + "' Y='" + v + "'" + size + " TEXT='far' MULTILINE='1' />" +
        "<EDIT ID='17' TYPE='0' X='10' Y='10'" + size + " />" + "<EDIT ID='18' TYPE='1' X='" + v +
        "' Y='" + v + "' W='50' H='20' />" + "<BTN ID='30' TYPE='0' X='50' Y='30' PX='" + v +
        "' PY='" + v + "' IMG='btn.png' STATE_CNT='4' TEXT='offset' />" +  //
        "<BTN ID='31' TYPE='0' X='" + v + "' Y='" + v +
        "' IMG='btn.png' STATE_CNT='4' TEXT='far' />");
    // Drops the old window first, so the new one is built from the new layout with a clean box
    // list.
    window.reset();
    app.layoutDirty = true;
    boxes.clear();
    Build();
    window->show();
    // Button 30 is at (50, 30) and 15x15; hovering paints it with its clamped text offset.
    mouse = QPoint(55, 35);  // over button 30
    ASSERT_TRUE(window->RenderFrame());
    // Snapshot paints the whole widget; its size shows the paint finished at 300x200.
    EXPECT_EQ(testing_support::Snapshot(*window).size(), QSize(300, 200));
    EXPECT_EQ(window->skin().FindEdit(17)->geometry(), QRect(10, 10, c.size, c.size));
    EXPECT_EQ(window->skin().FindEdit(18)->pos(), QPoint(c.position, c.position));
    for (int id : {30, 31}) {
      CCTButton* button = window->skin().FindButton(id);
      EXPECT_EQ(testing_support::Snapshot(*button).size(), QSize(15, 15));
    }
    EXPECT_EQ(window->skin().FindButton(30)->textOffset(), QPoint(c.position, c.position));
    EXPECT_EQ(window->skin().FindButton(31)->pos(), QPoint(c.position, c.position));
    // Exactly one of two outcomes: the browser frame exists, or its failure was reported with one
    // box.
    EXPECT_EQ(window->skin().browsers.size() + boxes.size(), 1u);  // or "Unable to Initialize WB"
    for (const auto& frame : window->skin().browsers) {
      EXPECT_EQ(frame->view()->geometry(), QRect(10, 10, c.size, c.size));
    }
  }
}

// A site list's buttons on the main window: page buttons move the shown sites, the button that
// shows the selected site is drawn pressed, and a site button's click selects nothing and never
// reaches the layout button that has the same ID (20, a link).
TEST_F(MainWindowTest, SiteListButtonsPageThroughTheSites) {
  // Two states, each a 12x5 band, for the page buttons.
  files.files["page.png"] = BandsPng(12, {0xFF202020, 0xFF404040}, 5);
  files.files["environment_sg.xml"] = LayoutWith(
      R"(<SITECONTROL1 X="10" Y="150" W="200" BTN_COUNT="2">
           <BTN ID="20" TYPE="0" STATE_CNT="4" IMG="btn.png" />
           <BTN ID="102" TYPE="0" STATE_CNT="4" IMG="btn.png" />
           <PREV_BTN ID="110" STATE_CNT="2" IMG="page.png" />
           <NEXT_BTN ID="111" STATE_CNT="2" IMG="page.png" />
           <SITE IDX="1" NAME="One" IP="10.0.0.1" PORT="7000" />
           <SITE IDX="2" NAME="Two" IP="10.0.0.2" PORT="7000" />
           <SITE IDX="3" NAME="Three" IP="10.0.0.3" PORT="7000" />
         </SITECONTROL1>)");
  Build();
  window->show();
  std::map<int, CCTButton*> made;
  // Keyed by ID, so each site control button can be checked on its own. The site button 20 is
  // reached by ID without touching the layout's link button 20.
  for (const auto& button : window->skin().siteButtons) made[button->id()] = button.get();
  // Only ID, TYPE, STATE_CNT and IMG are read: each button sits at the window's corner.
  const std::map<int, QRect> expected = {{20, QRect(0, 0, 15, 15)},
                                         {102, QRect(0, 0, 15, 15)},
                                         {110, QRect(0, 0, 12, 5)},
                                         {111, QRect(0, 0, 12, 5)}};
  ASSERT_EQ(made.size(), expected.size());
  for (const auto& [id, geometry] : expected) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(made.contains(id));
    EXPECT_EQ(made[id]->geometry(), geometry);
    EXPECT_TRUE(made[id]->isVisible());
  }
  EXPECT_EQ(made[110]->type(), button_type::kPreviousPage);
  EXPECT_EQ(made[111]->type(), button_type::kNextPage);

  // The window's site list is the first process-wide list; it is read after each click to follow
  // the page.
  const CSiteList& list = ProcessSiteLists().lists[0];
  const struct {
    int clicked;
    int firstShown;
    int state20, state102;  // the button that shows site 1, the selected one, is pressed
  } steps[] = {{111, 1, button_state::kNormal, button_state::kNormal},   // sites 2 and 3
               {111, 1, button_state::kNormal, button_state::kNormal},   // the last page
               {110, 0, button_state::kPressed, button_state::kNormal},  // sites 1 and 2
               {110, 0, button_state::kPressed, button_state::kNormal},
               {102, 0, button_state::kPressed, button_state::kNormal},  // selects nothing
               {20, 0, button_state::kPressed, button_state::kNormal}};
  // One frame before any click: the first page shows site 1 on button 20, so it starts pressed.
  window->RenderFrame();
  EXPECT_EQ(made[20]->state(), button_state::kPressed);
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "click " << step.clicked);
    // A real mouse click on the widget, so the button's own click path is tested, not OnCommand.
    QTest::mouseClick(made[step.clicked], Qt::LeftButton);
    QCoreApplication::processEvents();
    window->RenderFrame();
    EXPECT_EQ(list.firstShown, step.firstShown);
    EXPECT_EQ(made[20]->state(), step.state20);
    EXPECT_EQ(made[102]->state(), step.state102);
    ASSERT_TRUE(ProcessSiteLists().selected.has_value());
    EXPECT_EQ(ProcessSiteLists().selected->name, "One");
  }
  // The site button 20's click must not run the layout's link button 20 with the same ID.
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(boxes.empty());
}

// A patch thread that asks for a box just as the window starts waiting for it: the box request
// is served (answered without showing it) and the wait ends.
TEST(PatchThreadWait, ServesABoxRequestMadeWhileTheWindowWaits) {
  QtUiHost host;
  int shown = 0;
  host.SetBoxRunner([&](const std::wstring&, const std::wstring&, unsigned, QWidget*) {
    ++shown;
    return mb::kAnswerYes;
  });
  std::atomic<bool> asking{false};
  int answer = 0;
  std::thread patch([&] {
    // Set just before the call, so the main thread knows the patch thread has reached the box
    // request.
    asking = true;
    // Blocks this thread until the main thread serves the request.
    answer = host.ShowMessageBox(L"Update?", L"Notice", mb::kYesNo, true);
  });
  while (!asking) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);  // the request is on its way to this thread
  // After this, box requests are answered No without calling the runner, as the two checks below
  // expect.
  host.BeginShutdown();
  // Joins the patch thread while still serving UI calls on this thread, so a request already sent
  // cannot leave both threads waiting for each other.
  WaitServingUiCalls([&] { patch.join(); });
  EXPECT_EQ(answer, mb::kAnswerNo);
  EXPECT_EQ(shown, 0);
}

TEST_F(MainWindowTest, CloseWaitsForTheDownloadToEndWithoutACancellationBox) {
  testing_support::TestHttpServer server(folder.path() / "srv");
  constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";
  // A release at version 2 whose patcher digest is kDigest; the same digest is given to the app
  // below, so the app accepts the patcher.
  testing_support::WriteRelease(folder.path() / "srv", 2, kDigest);
  testing_support::WriteGameFolder(folder.path() / "game", server.port());
  std::filesystem::current_path(folder.path() / "game");
  // The fault on GameData.zip holds its download open (stall of 20 s, closeAfter 100), so the
  // thread is still in state 3 when the window is closed.
  testing_support::TestHttpServer::Fault slow;
  slow.stall = 20s;
  slow.closeAfter = 100;
  server.SetFault("/patch/1.0.1/GameData.zip", slow);
  app.config = std::make_unique<CConfigXml>("en");
  app.connection.defaultPatchHost = "127.0.0.1";
  // Port 1 is the default endpoint for remote settings, and the test relies on nothing being read
  // from it.
  app.connection.defaultPatchPort = 1;  // no remote settings
  app.LoadConnectionSettings();
  app.SetPatcherDigest(kDigest);
  app.installedVersion = ReadIdVersion(app, L"patch.id").value;
  // Yes to the update question, the only box this test expects.
  answer = mb::kAnswerYes;
  Build();
  window->show();
  ASSERT_TRUE(app.StartPatchThread());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Spins the event loop until the download state is reached, up to 10 s, so UI calls from the
  // patch thread are served meanwhile.
  while (app.patchThreadState != 3 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(app.patchThreadState, 3);
  // Close returns only after the patch thread has stopped: the state is 0 at once, the outcome is
  // kCancelled, and no box about cancelling was shown.
  window->Close();
  EXPECT_EQ(app.patchThreadState, 0);
  EXPECT_EQ(static_cast<eThrowType>(app.lastOutcome.load()), eThrowType::kCancelled);
  ASSERT_EQ(boxes.size(), 1u);  // only the question
  EXPECT_EQ(boxes[0].text, BuiltInMessages()[38]);
  EXPECT_FALSE(window->isVisible());
  // Closing asks the application's loop to end. The program's loop takes that request; here one
  // takes it too, or it would end the event loops of a later test (its message boxes).
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(10s);
  // The pending quit makes exec return 0 at once. The guard would end it with -1 after 10 s if no
  // quit had been posted.
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

// The recovery button (after its question) repairs the game files against the signed release:
// the damaged file is fetched alone and replaced, and the player's own file stays.
TEST_F(MainWindowTest, TheRecoveryButtonRepairsADamagedFile) {
  namespace fs = std::filesystem;
  fs::create_directories(folder.path() / "srv");
  testing_support::TestHttpServer server(folder.path() / "srv");
  const fs::path work = folder.path() / "publisher";
  publish::WriteKeyPair(work / "keys");
  testing_support::WriteFile(work / "trees/1.0.1/Content/readme.txt", "the release's text");
  testing_support::WriteFile(work / "trees/1.0.1/Content/pack.bin", std::string(50000, 'p'));
  fs::create_directories(work / "trees/1.0.0");
  publish::ReleaseRequest request;
  request.webRoot = server.root();
  request.oldTree = work / "trees/1.0.0";
  request.newTree = work / "trees/1.0.1";
  request.version = PatchVersion::Make(1, 0, 1);
  request.privateKey = work / "keys/release.key";
  request.now = std::time(nullptr);
  // Publishes 1.0.1 as the change from an empty 1.0.0 tree, signed with the key written above,
  // into the server's web root.
  publish::PublishRelease(request);
  const fs::path game = folder.path() / "game";
  testing_support::WriteGameFolder(game, server.port());
  fs::current_path(game);
  testing_support::WriteFile("patch.id", "1.0.1");
  fs::copy(work / "trees/1.0.1/Content", "Content", fs::copy_options::recursive);
  // The installed copy of pack.bin has the same size as the release's but different content, so
  // only its content can reveal the damage.
  testing_support::WriteFile("Content/pack.bin", std::string(50000, 'q'));  // damaged
  // A file that is not in the release, which the repair must leave alone.
  testing_support::WriteFile("Content/saved.sav", "the player's own");
  // The app checks the release's signature with the public half of the key that signed it.
  app.releaseKeys = platform::ReadEd25519PublicKeys(testing_support::ReadFile(work / "keys/release.pub"));
  app.config = std::make_unique<CConfigXml>("en");
  app.connection.defaultPatchHost = "127.0.0.1";
  app.connection.defaultPatchPort = 1;  // no remote settings
  app.LoadConnectionSettings();
  app.installedVersion = ReadIdVersion(app, L"patch.id").value;
  answer = mb::kAnswerYes;
  Build();
  window->show();
  window->OnCommand(3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, BuiltInMessages()[39]);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Waits, up to 30 s, for the repair thread to finish while serving its UI calls.
  // WaitForPatchThread then makes sure it has ended before the files are read.
  while (app.patchThreadState != 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  app.WaitForPatchThread();
  EXPECT_EQ(static_cast<eThrowType>(app.lastOutcome.load()), eThrowType::kDone)
      << platform::WideToUtf8(app.failureCause());
  EXPECT_EQ(testing_support::ReadFile("Content/pack.bin"), std::string(50000, 'p'));
  EXPECT_EQ(testing_support::ReadFile("Content/saved.sav"), "the player's own");
  EXPECT_EQ(testing_support::ReadFile("patch.id"), "1.0.1");
  std::size_t ranged = 0;
  // Counts ranged requests for .zip files: only one, for the damaged file, shows that the intact
  // file was not fetched again.
  for (const auto& seen : server.Requests()) ranged += seen.path.ends_with(".zip") && !seen.range.empty();
  EXPECT_EQ(ranged, 1u);
}

}  // namespace

namespace {

// ChangedRows returns full-width rows from the first to the last row that differs, or an empty
// rect when nothing does.
TEST(FrameChange, OnlyTheRowsThatDifferAreSentToTheScreen) {
  QImage shown(40, 30, QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::black);
  QImage next = shown;
  EXPECT_TRUE(ChangedRows(shown, next).isEmpty());
  next.setPixel(39, 7, 0xFFFFFFFF);
  next.setPixel(0, 12, 0xFFFFFFFF);
  // Changes in rows 7 and 12 give rows 7 to 12: y 7, height 6, with the unchanged rows between
  // included.
  EXPECT_EQ(ChangedRows(shown, next), QRect(0, 7, 40, 6));
  next.setPixel(5, 29, 0xFF00FF00);
  // Adding row 29 stretches the span to rows 7 through 29, height 23.
  EXPECT_EQ(ChangedRows(shown, next), QRect(0, 7, 40, 23));
  // A null image, or one of a different size, counts as all changed, so the whole frame is sent.
  EXPECT_EQ(ChangedRows(QImage(), next), next.rect());
  EXPECT_EQ(ChangedRows(shown.copy(0, 0, 40, 20), next), next.rect());
}

}  // namespace
