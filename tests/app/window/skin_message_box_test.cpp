// The program's message boxes in the skin's look, on Qt's offscreen platform: answered from the
// keyboard, with the texts and buttons of the platform's box, over the main window.

#include "app/window/skin_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <future>

#include "app/window/qt_ui_host.h"
#include "common/ui_host.h"
#include "support/memory_resources.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_fixtures.h"

namespace {

using testing_support::BandsPng;
using testing_support::Rgb;

constexpr std::uint32_t kArtBackground = 0x203040;
constexpr std::uint32_t kButtonFrames[] = {0x404000, 0x606000, 0x808000, 0x202020};

class SkinMessageBoxTest : public testing::Test {
 protected:
  SkinMessageBoxTest() {
    // The location window's background, 439 x 228 with its colour key in the top four rows, and
    // a button strip of four 129 x 36 frames.
    std::vector<std::uint32_t> rows(57, 0xFF000000 | kArtBackground);
    rows.front() = 0xFFFF00FF;
    files.files[std::string(kBoxBackgroundImage)] = BandsPng(439, rows, 4);
    std::vector<std::uint32_t> frames;
    for (std::uint32_t colour : kButtonFrames) frames.push_back(0xFF000000 | colour);
    files.files[std::string(kBoxButtonImage)] = BandsPng(129, frames, 36);
  }

  // Shows `box` and waits until it has the keyboard.
  static void Show(SkinMessageBox& box) {
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  }

  testing_support::MemoryResources files;
};

TEST_F(SkinMessageBoxTest, AnswersFromTheKeyboard) {
  struct Case {
    const char* name;
    unsigned style;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int answer;
  } cases[] = {
      {"OK: Enter", mb::kOk, {{Qt::Key_Return, {}}}, mb::kAnswerOk},
      {"OK: the keypad's Enter", mb::kOk | mb::kIconError, {{Qt::Key_Enter, {}}}, mb::kAnswerOk},
      {"OK: Escape", mb::kOk, {{Qt::Key_Escape, {}}}, mb::kAnswerOk},
      {"OK: Space", mb::kOk, {{Qt::Key_Space, {}}}, mb::kAnswerOk},
      {"OK, Cancel: Enter", mb::kOkCancel, {{Qt::Key_Return, {}}}, mb::kAnswerOk},
      {"OK, Cancel: Escape", mb::kOkCancel, {{Qt::Key_Escape, {}}}, mb::kAnswerCancel},
      {"OK, Cancel: Tab, Enter",
       mb::kOkCancel,
       {{Qt::Key_Tab, {}}, {Qt::Key_Return, {}}},
       mb::kAnswerCancel},
      {"OK, Cancel: Tab, Tab, Enter",
       mb::kOkCancel,
       {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Return, {}}},
       mb::kAnswerOk},
      {"OK, Cancel: Right, Space",
       mb::kOkCancel,
       {{Qt::Key_Right, {}}, {Qt::Key_Space, {}}},
       mb::kAnswerCancel},
      {"Yes, No: Enter", mb::kYesNo | mb::kIconQuestion, {{Qt::Key_Return, {}}}, mb::kAnswerYes},
      {"Yes, No: Escape", mb::kYesNo, {{Qt::Key_Escape, {}}}, mb::kAnswerNo},
      {"Yes, No: Tab, Enter", mb::kYesNo, {{Qt::Key_Tab, {}}, {Qt::Key_Return, {}}}, mb::kAnswerNo},
      {"Yes, No: Shift+Tab, Enter",
       mb::kYesNo,
       {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, {}}},
       mb::kAnswerNo},
      {"Yes, No: Tab, Left, Enter",
       mb::kYesNo,
       {{Qt::Key_Tab, {}}, {Qt::Key_Left, {}}, {Qt::Key_Return, {}}},
       mb::kAnswerYes},
      {"Yes, No: N", mb::kYesNo, {{Qt::Key_N, {}}}, mb::kAnswerNo},
      {"Yes, No: Y while No has the focus",
       mb::kYesNo,
       {{Qt::Key_Tab, {}}, {Qt::Key_Y, {}}},
       mb::kAnswerYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinMessageBox box(L"Text", L"Caption", c.style, nullptr, &files);
    Show(box);
    for (const auto& [key, modifiers] : c.keys) {
      ASSERT_TRUE(box.isVisible());
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClick(focus, key, modifiers);
    }
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), c.answer);
    EXPECT_EQ(box.result(), c.answer);
  }
}

TEST_F(SkinMessageBoxTest, KeepsTheTextsAndButtonsOfThePlatformsBox) {
  struct Case {
    unsigned style;
    std::vector<QString> buttons;
    int declined;  // before any answer, and for the window manager's close
  } cases[] = {
      {mb::kOk | mb::kIconError, {"OK"}, mb::kAnswerOk},
      {mb::kOkCancel | mb::kIconWarning, {"OK", "Cancel"}, mb::kAnswerCancel},
      {mb::kYesNo | mb::kIconQuestion, {"Yes", "No"}, mb::kAnswerNo},
      {mb::kYesNo, {"Yes", "No"}, mb::kAnswerNo},
  };
  const std::wstring text = L"New version is found.\nDo you want to update now?";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    SkinMessageBox box(text, L"Korvantis", c.style, nullptr, &files);
    EXPECT_EQ(box.windowTitle(), QString("Korvantis"));
    EXPECT_EQ(box.text(), QString::fromStdWString(text));
    std::vector<QString> captions;
    for (const QPushButton* button : box.buttons()) captions.push_back(button->text());
    EXPECT_EQ(captions, c.buttons);
    EXPECT_EQ(box.answer(), c.declined);
    Show(box);
    box.close();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), c.declined);
  }
}

TEST_F(SkinMessageBoxTest, DrawsTheSkinsPicturesWhereTheArchiveHasThem) {
  SkinMessageBox box(L"Text", L"Caption", mb::kOkCancel, nullptr, &files);
  Show(box);
  const QImage shot = box.grab().toImage();
  const QPushButton* ok = box.buttons().at(0);
  const QPushButton* cancel = box.buttons().at(1);
  EXPECT_EQ(ok->size(), QSize(129, 36));
  // OK has the keyboard: the frame under the mouse; Cancel the normal frame.
  EXPECT_EQ(Rgb(shot, ok->x() + 1, ok->y() + 1), kButtonFrames[1]);
  EXPECT_EQ(Rgb(shot, cancel->x() + 1, cancel->y() + 1), kButtonFrames[0]);
  EXPECT_EQ(Rgb(shot, 2, box.height() / 2), kArtBackground);
  // The background's colour key is cut out of the box.
  EXPECT_FALSE(box.mask().contains(QPoint(2, 2)));
  EXPECT_TRUE(box.mask().contains(QPoint(2, 120)));

  testing_support::MemoryResources none;
  SkinMessageBox plain(L"Text", L"Caption", mb::kOkCancel, nullptr, &none);
  Show(plain);
  const QImage plainShot = plain.grab().toImage();
  EXPECT_EQ(plain.buttons().at(0)->size(), QSize(110, 32));
  EXPECT_NE(Rgb(plainShot, 2, plain.height() / 2), kArtBackground);
  EXPECT_TRUE(plain.mask().contains(QPoint(2, 2)));
}

TEST_F(SkinMessageBoxTest, IsCentredOnTheMainWindow) {
  QWidget main;
  main.setGeometry(100, 80, 1024, 700);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QWidget hidden;  // the main window before its first show: at 0,0 and a few pixels wide
  hidden.setGeometry(0, 0, 10, 10);
  struct Case {
    const char* name;
    QWidget* owner;
    QWidget* mainWindow;
    std::optional<QPoint> centre;  // nothing: the screen's
  } cases[] = {
      {"owned by the main window", &main, nullptr, main.frameGeometry().center()},
      {"a start-up box while the main window shows", nullptr, &main, main.frameGeometry().center()},
      {"a start-up box before the main window", nullptr, nullptr, std::nullopt},
      {"owned by the main window before it shows", &hidden, &hidden, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetMainWindowWidget(c.mainWindow);
    SkinMessageBox box(L"Text", L"Caption", mb::kOk, c.owner, &files);
    Show(box);
    const QPoint expected = c.centre.value_or(box.screen()->availableGeometry().center());
    EXPECT_LE((box.frameGeometry().center() - expected).manhattanLength(), 1);
  }
  SetMainWindowWidget(nullptr);
}

// Presses `key` in the next skin box that gets the keyboard, from whichever event loop runs by
// then (the box's own, for a box shown from this thread).
class BoxAnswerer {
 public:
  explicit BoxAnswerer(Qt::Key key) {
    QObject::connect(&timer_, &QTimer::timeout, [this, key] {
      auto* box = dynamic_cast<SkinMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isActiveWindow() || QApplication::focusWidget() == nullptr)
        return;
      timer_.stop();
      QTest::keyClick(QApplication::focusWidget(), key);
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

// The window's UI host shows the skin's box for the UI thread and for the patch thread, which
// waits for the answer.
TEST_F(SkinMessageBoxTest, TheUiHostShowsItForEitherThread) {
  QtUiHost host;
  host.SetSkinFiles(&files);
  {
    BoxAnswerer answerer(Qt::Key_Escape);
    EXPECT_EQ(host.ShowMessageBox(L"Question?", L"Korvantis", mb::kYesNo, false), mb::kAnswerNo);
  }
  BoxAnswerer answerer(Qt::Key_Return);
  auto fromPatchThread = std::async(std::launch::async, [&host] {
    return host.ShowMessageBox(L"Question?", L"Korvantis", mb::kYesNo, true);
  });
  const auto answered = [&fromPatchThread] {
    return fromPatchThread.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // Bounded so that a box that never shows ends the test rather than hangs it.
  ASSERT_TRUE(QTest::qWaitFor(answered, 60000));
  EXPECT_EQ(fromPatchThread.get(), mb::kAnswerYes);
}

}  // namespace
