// The skin's controls on Qt's offscreen platform: button frames and states, edit fields,
// progress bars, static texts, fonts and alpha blending.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <atomic>

#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/memory_resources.h"
#include "ui/embedded_resource.h"
#include "ui/file_system.h"
#include "ui/qt/ct_button.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/open_link.h"
#include "ui/qt/progress_bar.h"
#include "ui/qt/skin_edit.h"
#include "ui/qt/skin_fixtures.h"
#include "ui/qt/skin_text.h"
#include "ui/qt/static_text.h"

namespace {

using testing_support::BandsPng;
using testing_support::Rgb;
using testing_support::Snapshot;

// Colours are 0xAARRGGBB; the checks mask them with 0xFFFFFF because Rgb drops the alpha byte.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kGrey = 0xFF808080;

// Every button shares one strip, 10 px wide with four 30-row bands: red, green, blue, grey from
// top to bottom. The two atomics are handed to each button as the update-thread state and the
// remember-ID setting, so a test steers every button by writing them.
class ButtonTest : public testing::Test {
 protected:
  ButtonTest() {
    files.files["strip.png"] = BandsPng(10, {kRed, kGreen, kBlue, kGrey}, 30);
    owner.resize(200, 200);
  }

  // With scale 1.0 the frame height is the strip's 120 rows divided by stateCount, e.g. 120 / 4 =
  // 30. The button sits at (20,40), so it covers x 20..30 and y 40..70.
  std::unique_ptr<CCTButton> Make(int type, int stateCount, const SkinImage* backdrop = nullptr) {
    ButtonInfo info;
    info.id = 7;
    info.type = type;
    info.x = 20;
    info.y = 40;
    info.img = L"strip.png";
    info.stateCount = stateCount;
    return CreateButton(info, &owner, backdrop, 1.0, 1.0, files,
                        {&patchThreadState, &rememberId, nullptr});
  }

  testing_support::MemoryResources files;
  QWidget owner;
  std::atomic<int> patchThreadState{0};
  std::atomic<bool> rememberId{false};
};

TEST_F(ButtonTest, EachStateShowsItsFrameOfTheStrip) {
  auto button = Make(button_type::kStart, 4);
  EXPECT_EQ(button->frameHeight(), 30);
  EXPECT_EQ(button->geometry(), QRect(20, 40, 10, 30));
  struct Case {
    const char* name;
    std::function<void()> reach;
    int state;
    std::uint32_t colour;
  };
  // The cases run in order on one button, so each starts from the state the one before left. The
  // last case sets the update state to 1 before hovering, and that gives state 3 even under the
  // mouse.
  const Case cases[] = {
      {"normal", [&] { button->UpdateHover(0, 0); }, 0, kRed},
      {"under the mouse", [&] { button->UpdateHover(25, 50); }, 1, kGreen},
      {"pressed", [&] { button->OnDrawItem(true); }, 2, kBlue},
      {"update running", [&] { patchThreadState = 1, button->UpdateHover(25, 50); }, 3, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach();
    EXPECT_EQ(button->state(), c.state);
    const QImage shot = Snapshot(*button);
    // Rows 0 and 29 are both checked, so a frame that is off by a row shows a neighbouring band at
    // one of them.
    EXPECT_EQ(Rgb(shot, 5, 0), c.colour & 0xFFFFFF);
    EXPECT_EQ(Rgb(shot, 5, 29), c.colour & 0xFFFFFF);
  }
}

// A one-frame strip spans all 120 rows. Whatever non-zero state is reached, the whole strip is
// still drawn: red at the top row and grey at row 119.
TEST_F(ButtonTest, OneFrameStripShowsItsOnlyFrameInEveryState) {
  auto button = Make(button_type::kLink, 1);
  EXPECT_EQ(button->frameHeight(), 120);
  for (auto reach : {std::function<void()>([&] { button->UpdateHover(25, 50); }),
                     std::function<void()>([&] { button->OnDrawItem(true); })}) {
    reach();
    EXPECT_NE(button->state(), 0);
    const QImage shot = Snapshot(*button);
    EXPECT_EQ(Rgb(shot, 5, 0), kRed & 0xFFFFFF);
    EXPECT_EQ(Rgb(shot, 5, 119), kGrey & 0xFFFFFF);
  }
}

TEST_F(ButtonTest, StartAndLocationIgnoreTheMouseWhileTheUpdateRuns) {
  // Update state 2 turns off hover and press for the start and location types only. A link button
  // under the same state still hovers, and a start button made after the reset to 0 hovers again.
  patchThreadState = 2;
  for (int type : {button_type::kStart, button_type::kLocation}) {
    SCOPED_TRACE(type);
    auto button = Make(type, 4);
    button->UpdateHover(25, 50);
    EXPECT_EQ(button->state(), button_state::kDisabled);
    button->OnDrawItem(true);
    EXPECT_EQ(button->state(), button_state::kDisabled);
  }
  auto other = Make(button_type::kLink, 4);
  other->UpdateHover(25, 50);
  EXPECT_EQ(other->state(), button_state::kHover);
  patchThreadState = 0;
  auto start = Make(button_type::kStart, 4);
  start->UpdateHover(25, 50);
  EXPECT_EQ(start->state(), button_state::kHover);
}

TEST_F(ButtonTest, RememberCheckBoxShowsTheSettingNeverTheHover) {
  auto box = Make(button_type::kRememberCheck, 4);
  for (bool setting : {true, false}) {
    rememberId = setting;
    // One point lies inside the button and one lies outside, so the box's state can only come from
    // the setting.
    for (QPoint mouse : {QPoint(25, 50), QPoint(150, 150)}) {
      SCOPED_TRACE(testing::Message() << setting << " at " << mouse.x());
      box->UpdateHover(mouse.x(), mouse.y());
      EXPECT_EQ(box->state(), setting ? button_state::kPressed : button_state::kNormal);
    }
  }
}

TEST_F(ButtonTest, HoverCountsTheEdgesOfTheButton) {
  auto button = Make(button_type::kLink, 4);
  const struct {
    int x, y, state;
  } cases[] = {{20, 40, 1}, {30, 70, 1}, {19, 50, 0}, {31, 50, 0}, {25, 71, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    button->UpdateHover(c.x, c.y);
    EXPECT_EQ(button->state(), c.state);
  }
}

// Straight alpha: a white pixel at half opacity over black is mid-grey. Drawing the stored
// colour as if it were premultiplied would give white.
TEST_F(ButtonTest, SoftEdgesBlendWithStraightAlpha) {
  // The backdrop is opaque black under the whole button. The first band is white at alpha 0x80 =
  // 128, so the expected grey is about 255 × 128 / 255 ≈ 128.
  files.files["black.png"] = BandsPng(200, {0xFF000000}, 200);
  files.files["strip.png"] = BandsPng(10, {0x80FFFFFF, kGreen, kBlue, kGrey}, 30);
  auto backdrop = CreateSkinImage(files, "black.png");
  auto button = Make(button_type::kLink, 4, backdrop.get());
  const std::uint32_t pixel = Rgb(Snapshot(*button), 5, 5);
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 1);
  // Red equal to blue shows the pixel stayed grey rather than tinted.
  EXPECT_EQ((pixel >> 16) & 0xFF, pixel & 0xFF);
}

TEST_F(ButtonTest, LinksOpenOnlyWhileTheMainWindowExists) {
  std::vector<QUrl> opened;
  // SetBrowserOpener and SetMainWindowWidget set process-wide hooks. Both are reset before the
  // test ends, because the captured vector and the owner widget die with this test.
  SetBrowserOpener([&](const QUrl& url) { opened.push_back(url); });
  ButtonInfo info;
  info.img = L"strip.png";
  auto without = CreateButton(info, &owner, nullptr, 1, 1, files, {});
  // A button with no link reports false. Once a link is set, OpenLink returns true whether or not
  // anything opens.
  EXPECT_FALSE(without->OpenLink());
  info.link = L"https://www.korvantis.example/forum";
  auto plain = CreateButton(info, &owner, nullptr, 1, 1, files, {});
  info.popupLink = true;
  auto popup = CreateButton(info, &owner, nullptr, 1, 1, files, {});
  EXPECT_TRUE(plain->OpenLink());  // no main window: nothing opens
  EXPECT_TRUE(opened.empty());
  SetMainWindowWidget(&owner);
  EXPECT_TRUE(plain->OpenLink());
  EXPECT_TRUE(popup->OpenLink());
  SetMainWindowWidget(nullptr);
  SetBrowserOpener({});
  ASSERT_EQ(opened.size(), 2u);
  // Both buttons carry the same URL; only the first opened URL is compared.
  EXPECT_EQ(opened[0], QUrl("https://www.korvantis.example/forum"));
}

class EditTest : public testing::Test {
 protected:
  EditTest() {
    // Loads the process messages from a file that holds only an empty ENG section.
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    owner.resize(300, 100);
  }

  // Type 0 is the account field and type 1 is the password field. Rows are 30 px apart so fields
  // of different types do not overlap.
  std::unique_ptr<SkinEdit> Make(int type, int limit) {
    EditInfo info;
    info.id = 15 + type;
    info.type = type;
    info.x = 10;
    info.y = 10 + 30 * type;
    info.w = 200;
    info.h = 23;
    info.limitLen = limit;
    return CreateEdit(&owner, info, nullptr);
  }

  // In Qt, setFocus takes effect only once the window is active, so the focus tests call this
  // first and wait for activation.
  void Activate() {
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  }

  QWidget owner;
};

// Return and the keypad's Enter both fire onEnter in the password field. In the account field
// Return does nothing.
TEST_F(EditTest, EnterActsOnlyInThePasswordField) {
  auto account = Make(0, 128);
  auto password = Make(1, 17);
  int enters = 0;
  account->onEnter = [&] { ++enters; };
  password->onEnter = [&] { ++enters; };
  QTest::keyClick(account.get(), Qt::Key_Return);
  EXPECT_EQ(enters, 0);
  QTest::keyClick(password.get(), Qt::Key_Return);
  QTest::keyClick(password.get(), Qt::Key_Enter);
  EXPECT_EQ(enters, 2);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(account->echoMode(), QLineEdit::Normal);
}

// Tab calls onTab with the field itself, so the owner chooses the next field.
TEST_F(EditTest, TabGoesToTheOwnerNotToQtsFocusChain) {
  auto account = Make(0, 128);
  const SkinEdit* tabbed = nullptr;
  account->onTab = [&](SkinEdit& from) { tabbed = &from; };
  QTest::keyClick(account.get(), Qt::Key_Tab);
  EXPECT_EQ(tabbed, account.get());
}

TEST_F(EditTest, EmptyUnfocusedFieldShowsTheGreyHintUntilFocused) {
  auto account = Make(0, 128);
  auto password = Make(1, 17);
  account->SetText(L"demo");
  EXPECT_FALSE(account->hintShown());
  EXPECT_TRUE(password->hintShown());
  // The hint is drawn in 0xAAAAAA: its glyphs' stems hold that colour exactly.
  const auto hintPixels = [&] {
    const QImage shot = Snapshot(*password);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) count += Rgb(shot, x, y) == 0xAAAAAA ? 1 : 0;
    }
    return count;
  };
  EXPECT_GT(hintPixels(), 0);
  Activate();
  password->setFocus();
  // Focus changes arrive as queued events; processing them lets the hint state catch up before it
  // is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(password->hasFocusFlag());
  EXPECT_FALSE(password->hintShown());
  EXPECT_EQ(hintPixels(), 0);
  account->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(password->hintShown());
  EXPECT_EQ(account->text(), "demo");  // a field with text never shows nor clears a hint
}

TEST_F(EditTest, TypingStopsAtTheLimitAndAnOverlongTextReadsEmpty) {
  auto password = Make(1, 17);
  // Twenty-six letters against a limit of 17 leave "a" through "q".
  QTest::keyClicks(password.get(), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(password->GetText(), L"abcdefghijklmnopq");
  auto unlimited = Make(0, 0);  // LIMIT_LEN 0: the field takes text but never hands it out
  unlimited->SetText(L"demo");
  EXPECT_EQ(unlimited->text(), "demo");
  EXPECT_EQ(unlimited->GetText(), L"");
  auto empty = Make(0, 128);
  EXPECT_EQ(empty->GetText(), L"");
}

// The bar image is 100 green columns and 10 rows tall, drawn from x 0. The text box is x 100..219.
// Three fractions are checked: 0.456 fills 45 columns (45.6 cut down), and 1.2 is capped at 100
// columns and "100.0".
TEST(ProgressBar, BarWidthAndPercentFollowTheFraction) {
  testing_support::MemoryResources files;
  files.files["bar.png"] = BandsPng(100, {kGreen}, 10);
  auto bar = CreateSkinImage(files, "bar.png");
  bar->SetPosition(0, 0);
  ProgressInfo info;
  info.x = 100;
  info.y = 0;
  info.w = 120;
  info.h = 20;
  info.textColor = 0xFFFFFF;
  const struct {
    float fraction;
    int greenColumns;
    const char* text;
  } cases[] = {
      {0.0f, 0, "0.0 / 100.0"}, {0.456f, 45, "45.6 / 100.0"}, {1.2f, 100, "100.0 / 100.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    QImage frame(220, 20, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // The reference copy gets only the expected text, drawn white and right-aligned in the same
    // box. Comparing that region checks the number's format and placement pixel for pixel.
    QImage expected = frame;
    {
      QPainter painter(&frame);
      DrawProgress(*bar, painter, info, c.fraction);
      QPainter reference(&expected);
      reference.setPen(Qt::white);
      reference.drawText(QRect(100, 0, 120, 20), Qt::AlignRight | Qt::AlignVCenter, c.text);
    }
    int green = 0;
    // Row 5 lies inside the bar's 10 rows.
    for (int x = 0; x < 100; ++x) green += Rgb(frame, x, 5) == 0x00FF00 ? 1 : 0;
    EXPECT_EQ(green, c.greenColumns);
    EXPECT_EQ(frame.copy(100, 0, 120, 20), expected.copy(100, 0, 120, 20));
  }
}

TEST(StaticText, ControlsReadAlignAndLineBreaks) {
  StaticInfo info;
  info.text = L"a\\nb";
  // When multiline is set, the two characters backslash and n become a real line break.
  EXPECT_EQ(CreateStaticText(info).text, L"a\\nb");  // single line: kept as written
  info.multiline = 1;
  EXPECT_EQ(CreateStaticText(info).text, L"a\nb");
  info.text = std::wstring(600, L'x');
  // A 600-character text is cut to 511 characters.
  EXPECT_EQ(CreateStaticText(info).text.size(), 511u);
  const std::pair<int, Qt::Alignment> aligns[] = {
      {0, Qt::AlignLeft}, {1, Qt::AlignRight}, {2, Qt::AlignHCenter}, {7, Qt::AlignHCenter}};
  for (const auto& [align, expected] : aligns) {
    info.align = align;
    EXPECT_EQ(CreateStaticText(info).alignment, expected) << align;
  }
}

// The first row of `image` holding a pixel other than black; -1 when there is none.
int FirstInkedRow(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != 0xFF000000) return y;
    }
  }
  return -1;
}

// In a 100-row box, single-line text starts below row 30, centred vertically, while multi-line
// text starts near the top.
TEST(StaticText, OnlySingleLinesAreCentredVertically) {
  auto firstRow = [](bool multiLine) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    DrawSkinText(painter, -1, Qt::AlignLeft, QStringLiteral("Text"), image.rect(), Qt::white,
                 multiLine);
    painter.end();
    return FirstInkedRow(image);
  };
  EXPECT_LT(firstRow(true), 10);
  EXPECT_GT(firstRow(false), 30);
}

TEST(SkinFonts, ArchiveFontIsInstalledWithTheCellHeightOfItsSize) {
  CFileSystem files;
  // The path names no real executable, so the files come from the embedded archive alone.
  ASSERT_TRUE(files.Init("no-such-executable", EmbeddedResourceArchive()));
  InstallFontFiles(LoadFontFiles(files, {L"Electrolize-Regular.ttf"}));
  // Each font size must give a cell height (ascent plus descent) of 17, 24 or 13 px in turn.
  for (const auto& [size, cell] : {std::pair{13, 17}, {18, 24}, {10, 13}}) {
    SCOPED_TRACE(size);
    const QFont font = SkinQFont(CreateSkinFont(false, L"Electrolize", size, false, false));
    EXPECT_EQ(QFontInfo(font).family(), "Electrolize");
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.ascent() + metrics.descent(), cell);
  }
  // Removing the installed fonts keeps later tests on the system's fonts.
  RemoveInstalledFonts();
}

}  // namespace
