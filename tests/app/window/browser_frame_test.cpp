// Browser frames of the main window and popup pages, on Qt's offscreen platform; the pages come
// from a test server on 127.0.0.1.

#include "app/window/browser_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <fstream>

#include "app/patch_process.h"
#include "app/window/main_window.h"
#include "app/window/qt_ui_host.h"
#include "app/window/web_view.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/memory_resources.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/open_link.h"
#include "ui/qt/skin_fixtures.h"

namespace {

using testing_support::BandsPng;

// One message box a frame showed, as the box runner caught it.
struct Box {
  std::wstring text;
  std::wstring caption;
};

class BrowserFrameTest : public testing::Test {
 protected:
  // folder is declared before server, so its path already exists when the server is given the
  // "site" folder to serve.
  BrowserFrameTest() : server(folder.path() / "site") {
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    std::filesystem::create_directories(folder.path() / "site");
    std::ofstream(folder.path() / "site" / "one.html") << "<html><body>one</body></html>";
    std::ofstream(folder.path() / "site" / "two.html") << "<html><body>two</body></html>";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    // Two BROWSER elements, each with its own rectangle, point at the two pages written above,
    // both on the test server.
    files.files["environment_sg.xml"] =
        "<ENVIROMENT_SETTING><MAIN_BG IMG=\"bg.png\" />"
        "<PROGRASS1 IMG=\"bar.png\" /><PROGRASS2 IMG=\"bar.png\" />"
        "<BROWSER X=\"10\" Y=\"10\" W=\"100\" H=\"80\" LINK=\"" +
        base +
        "one.html\" />"
        "<BROWSER X=\"150\" Y=\"10\" W=\"100\" H=\"80\" LINK=\"" +
        base +
        "two.html\" />"
        "</ENVIROMENT_SETTING>";
    // The 300 by 200 background is the size the window is expected to take.
    files.files["bg.png"] = BandsPng(300, {0xFF000000}, 200);
    files.files["bar.png"] = BandsPng(100, {0xFF00FF00}, 8);
    // Every message box is recorded and answered OK at once, so no test waits for a user.
    host.SetBoxRunner(
        [this](const std::wstring& text, const std::wstring& caption, unsigned, QWidget*) {
          boxes.push_back({text, caption});
          return mb::kAnswerOk;
        });
    // Set so that the first RenderFrame builds the skin, as happens at start-up.
    app.layoutDirty = true;
  }

  // Restores the process-wide web-view switch and clears the main-window pointer, so the next test
  // starts without this window.
  ~BrowserFrameTest() override {
    SetWebViewsAvailable(true);
    SetMainWindowWidget(nullptr);
  }

  // Registers and shows the window before it opens the news frames, the same order the first test
  // uses step by step.
  void Build() {
    window = std::make_unique<MainWindow>(app, host, files, L"Korvantis Patcher (test)");
    SetMainWindowWidget(window.get());
    window->show();
    window->RenderFrame();
    window->OpenPendingNewsFrames();
  }

  testing_support::TempWorkingFolder folder;
  testing_support::TestHttpServer server;
  testing_support::MemoryResources files;
  QtUiHost host;
  CPatchProcess app{host};
  std::unique_ptr<MainWindow> window;
  std::vector<Box> boxes;
};

TEST_F(BrowserFrameTest, WithoutABrowserEachFrameReportsOnceAndTheWindowStillComesUp) {
  // Switched off before the window exists, so that no frame can get a web view.
  SetWebViewsAvailable(false);
  // The skin's first frame comes before the web engine is asked for anything.
  window = std::make_unique<MainWindow>(app, host, files, L"Korvantis Patcher (test)");
  SetMainWindowWidget(window.get());
  // The first frame renders without asking for the web engine, so no box may have appeared yet.
  ASSERT_TRUE(window->RenderFrame());
  EXPECT_FALSE(window->frame().isNull());
  EXPECT_TRUE(boxes.empty());
  window->show();
  window->OpenPendingNewsFrames();
  // Exactly one box for each of the two BROWSER elements, each captioned with message 0.
  ASSERT_EQ(boxes.size(), 2u);
  for (const Box& box : boxes) {
    EXPECT_EQ(box.text, L"Unable to Initialize WB");
    EXPECT_EQ(box.caption, GetMessageText(0));
  }
  // Frames that failed are dropped, yet the window still takes the background's size.
  EXPECT_TRUE(window->skin().browsers.empty());
  EXPECT_EQ(window->size(), QSize(300, 200));
  // Without web views a popup is refused too, and nothing is kept in the popup list.
  EXPECT_FALSE(OpenPopupPage("http://127.0.0.1:1/"));
  EXPECT_TRUE(window->popups().popups().empty());
}

#ifdef KORVANTIS_TEST_WEBENGINE
// Chromium draws nothing on the offscreen platform, so this one runs under an X server
// (the test BrowserFramesUnderXvfb); elsewhere it is skipped.
TEST_F(BrowserFrameTest, TwoFramesLoadTheirPagesAndReportThemComplete) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  Build();
  ASSERT_EQ(window->skin().browsers.size(), 2u);
  std::vector<std::string> completed(2);
  for (std::size_t i = 0; i < 2; ++i) {
    // Blank loads are ignored, so only the real page load sets a URL.
    window->skin().browsers[i]->sink().onComplete = [&completed, i](const std::string& url,
                                                                    bool blank) {
      if (!blank) completed[i] = url;
    };
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !completed[0].empty() && !completed[1].empty(); }, 60000));
  EXPECT_EQ(completed[0], base + "one.html");
  EXPECT_EQ(completed[1], base + "two.html");
  QWidget* first = window->skin().browsers[0]->view();
  EXPECT_TRUE(first->isVisible());
  // The same rectangle as the first BROWSER element: X 10, Y 10, W 100, H 80.
  EXPECT_EQ(first->geometry(), QRect(10, 10, 100, 80));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BrowserFrameTest, APopupOpensAndClosingItForgetsIt) {
  Build();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/one.html";
  ASSERT_TRUE(OpenPopupPage(url));
  ASSERT_EQ(window->popups().popups().size(), 1u);
  QWidget* popup = window->popups().popups()[0]->window();
  EXPECT_EQ(popup->windowTitle(), "KORVANTIS WEB PAGE");
  EXPECT_EQ(popup->size(), QSize(536, 638));
  // Disabled on purpose, to show that closing the popup enables the main window again.
  window->setEnabled(false);
  popup->close();
  // Lets the close be handled before the popup list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->popups().popups().empty());
  EXPECT_TRUE(window->isEnabled());
}
#endif

}  // namespace
