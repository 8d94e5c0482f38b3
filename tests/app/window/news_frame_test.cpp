// The main window's news frames when their pages cannot be loaded: the placeholder, the tries
// that follow, and links that ask for a new window. NewsFrameTest drives the frames through a
// scripted web view on Qt's offscreen platform; NewsFramePagesTest uses the web engine under an
// X server (the test BrowserFramesUnderXvfb) with pages of a test server on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <fstream>

#include "app/patch_process.h"
#include "app/window/browser_frame.h"
#include "app/window/main_window.h"
#include "app/window/news_retry.h"
#include "app/window/qt_ui_host.h"
#include "app/window/web_view.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "support/loopback_socket.h"
#include "support/memory_resources.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/open_link.h"
#include "ui/qt/skin_fixtures.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BandsPng;

// Rectangles of the two BROWSER elements in main-window coordinates. Layout writes them into the
// skin, and the tests compare the placeholder's geometry with them and crop snapshots to them.
// They sit side by side (news x 10..169, banner x 180..279), so a crop of one never takes in the
// other.
constexpr QRect kNews(10, 10, 160, 120);
constexpr QRect kBanner(180, 10, 100, 80);
// The layout's status-line colour (the placeholder's).
constexpr std::uint32_t kTextColour = 0xFF0000;

// A web view that does what the test tells it: it records the addresses it is sent to and the
// stops, and reports the loads the test makes up. Its page is white, as an empty browser is.
class ScriptedWebView final : public WebView {
 public:
  // The widget starts hidden, with a filled white background, so white seen inside a frame means
  // the view itself is showing. The frame decides when to show it.
  ScriptedWebView(QWidget* parent, WebViewEvents events)
      : widget_(new QWidget(parent)), events_(std::move(events)) {
    QPalette white = widget_->palette();
    white.setColor(QPalette::Window, Qt::white);
    widget_->setPalette(white);
    widget_->setAutoFillBackground(true);
    widget_->hide();
  }
  // The widget has the frame's widget as its parent, so Qt may already have deleted it. The
  // QPointer is then null and deleting null does nothing, so the widget is never freed twice.
  ~ScriptedWebView() override { delete widget_.data(); }

  QWidget* widget() const override { return widget_; }
  // Nothing loads: each call only appends the address. Tests count tries by the size of
  // navigations, and the frame learns an outcome only through Load.
  void Navigate(const QUrl& url) override { navigations.push_back(url.toString().toStdString()); }
  // Counted so the time-out test can see that the frame stopped a load that ran too long.
  void Stop() override { ++stops; }

  // A load of `url` that ends as given (loaded or not), as the web engine reports it.
  void Load(const std::string& url, bool loaded) {
    // Sends started, ended, then complete, in the engine's order and all inside this call. A test
    // can check the frame's state on the next line without waiting.
    events_.loadStarted();
    events_.loadEnded(loaded);
    events_.pageComplete(QString::fromStdString(url));
  }
  // Gives tests the callbacks themselves, for events Load does not send, such as a start without
  // an end or a new-window request.
  const WebViewEvents& events() const { return events_; }

  std::vector<std::string> navigations;
  int stops = 0;

 private:
  QPointer<QWidget> widget_;
  WebViewEvents events_;
};

// Builds the environment_sg.xml skin: the background, two PROGRASS bars, a MSG line whose
// TEXT_COLOR matches kTextColour, then the BROWSER elements at kNews and kBanner. The tests take
// the first browser as the news frame.
std::string Layout(const std::string& newsUrl, const std::string& bannerUrl) {
  const auto browser = [](const QRect& r, const std::string& url) {
    return "<BROWSER X=\"" + std::to_string(r.x()) + "\" Y=\"" + std::to_string(r.y()) + "\" W=\"" +
           std::to_string(r.width()) + "\" H=\"" + std::to_string(r.height()) + "\" LINK=\"" + url +
           "\" />";
  };
  return "<ENVIROMENT_SETTING><MAIN_BG IMG=\"bg.png\" />"
         "<PROGRASS1 IMG=\"bar.png\" /><PROGRASS2 IMG=\"bar.png\" />"
         "<MSG X=\"10\" Y=\"150\" W=\"280\" H=\"20\" TEXT_COLOR=\"0xFF0000\" />" +
         browser(kNews, newsUrl) + browser(kBanner, bannerUrl) + "</ENVIROMENT_SETTING>";
}

class NewsFrameFixture : public testing::Test {
 protected:
  NewsFrameFixture() {
    // Loads an [ENG] section with no entries so each test starts from the same message table. The
    // destructor does the same, so a language one test loads does not reach the next.
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
    files.files["bg.png"] = BandsPng(300, {0xFF000000}, 200);
    files.files["bar.png"] = BandsPng(100, {0xFF00FF00}, 8);
    // Every message box is answered OK at once, so a box the window raises does not wait for a
    // user.
    host.SetBoxRunner(
        [](const std::wstring&, const std::wstring&, unsigned, QWidget*) { return mb::kAnswerOk; });
    // Links the window hands to the desktop's browser are recorded in opened instead of being
    // opened.
    SetBrowserOpener([this](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
  }

  ~NewsFrameFixture() override {
    // The window goes first, while the hooks it may still call are set. Then the global hooks and
    // the retry schedule go back to their defaults, so no test's settings reach the next.
    window.reset();
    SetMainWindowWidget(nullptr);
    SetBrowserOpener({});
    SetFrameRetrySchedule({});
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");
  }

  // Writes the layout and marks it dirty so the window builds its skin from it. RenderFrame lays
  // out the skin, and OpenPendingNewsFrames then makes each frame's view and sends it to its
  // address.
  void Build(const std::string& newsUrl, const std::string& bannerUrl) {
    files.files["environment_sg.xml"] = Layout(newsUrl, bannerUrl);
    app.layoutDirty = true;
    window = std::make_unique<MainWindow>(app, host, files, L"Korvantis Patcher (test)");
    SetMainWindowWidget(window.get());
    window->show();
    window->RenderFrame();
    window->OpenPendingNewsFrames();
  }

  // at() throws if the skin has fewer browsers than i + 1; the tests assert the count before using
  // frames.
  PgAXPlay& frame(size_t i) { return *window->skin().browsers.at(i); }
  // True only when a placeholder exists, is visible and the view is hidden. PageShown is the
  // reverse and also accepts no placeholder at all, since a frame that has never failed has none.
  bool PlaceholderShown(size_t i) {
    const NewsPlaceholder* placeholder = frame(i).placeholder();
    return placeholder != nullptr && placeholder->isVisible() && !frame(i).view()->isVisible();
  }
  bool PageShown(size_t i) {
    const NewsPlaceholder* placeholder = frame(i).placeholder();
    return frame(i).view()->isVisible() && (placeholder == nullptr || !placeholder->isVisible());
  }

  // Declared first, so it is destroyed last, after the window and app that work in it.
  testing_support::TempWorkingFolder folder;
  testing_support::MemoryResources files;
  QtUiHost host;
  // host is declared before app, so it exists when app takes it and outlives app.
  CPatchProcess app{host};
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> opened;  // what went to the desktop's browser
};

// Pixels of `image` near `rgb` (within 60 in each channel).
int PixelsNear(const QImage& image, std::uint32_t rgb) {
  const QColor wanted(rgb);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A pixel counts when each channel differs from the wanted one by under 60. For 0xFF0000,
      // (200, 30, 10) counts; (150, 0, 0) does not, since 255 − 150 = 105.
      count += std::abs(c.red() - wanted.red()) < 60 && std::abs(c.green() - wanted.green()) < 60 &&
                       std::abs(c.blue() - wanted.blue()) < 60
                   ? 1
                   : 0;
    }
  }
  return count;
}

// Per the cases, PauseAfter(n) takes the nth pause, treats n below 1 as 1 and n past the end as
// the last. An empty list falls back to the standard 5s, 15s, 60s, 5min. For example, 10 failures
// against four pauses gives the fourth, 5min.
TEST(RetrySchedule, PausesGrowAndTheLastOneRepeats) {
  const RetrySchedule standard;
  // The standard time a load may run before the frame stops it.
  EXPECT_EQ(standard.loadTimeout, 15s);
  struct Case {
    const char* name;
    RetrySchedule schedule;
    int failures;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"first", standard, 1, 5s},
      {"second", standard, 2, 15s},
      {"third", standard, 3, 60s},
      {"fourth", standard, 4, 5min},
      {"tenth", standard, 10, 5min},
      {"none yet counts as one", standard, 0, 5s},
      {"one pause", RetrySchedule{{7ms}}, 3, 7ms},
      {"no pauses: the default ones", RetrySchedule{{}}, 2, 15s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.schedule.PauseAfter(c.failures), c.expected);
  }
}

// Per the cases, only a comma-separated list of positive whole milliseconds up to 86400000 (one
// day) is taken, with no spaces or empty items. Anything else, including an unset variable, keeps
// the standard pauses whole rather than the valid part, as "100,abc" shows. loadTimeout is never
// changed.
TEST(RetrySchedule, TheVariableSetsThePausesOrLeavesTheDefault) {
  // The standard pauses, taken from a default schedule so the cases need not repeat them.
  const std::vector<std::chrono::milliseconds> standard = RetrySchedule{}.pauses;
  struct Case {
    const char* value;
    std::vector<std::chrono::milliseconds> expected;
  } cases[] = {
      {nullptr, standard},   {"250", {250ms}},    {"100,2000,30000", {100ms, 2s, 30s}},
      {"", standard},        {"0", standard},     {"-5", standard},
      {"100,", standard},    {",100", standard},  {"100,,200", standard},
      {"100 ", standard},    {"1e3", standard},   {"99999999999999999999", standard},
      {"100,abc", standard}, {"86400000", {24h}}, {"86400001", standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    const RetrySchedule schedule = RetryScheduleFromVariable(c.value);
    EXPECT_EQ(schedule.pauses, c.expected);
    EXPECT_EQ(schedule.loadTimeout, 15s);
  }
}

class NewsFrameTest : public NewsFrameFixture {
 protected:
  // Every frame the window makes gets a ScriptedWebView, and the test keeps a raw pointer to each.
  // views[0] and views[1] come from Build's news and banner frames; further ones come from popups.
  NewsFrameTest() {
    SetWebViewFactory([this](QWidget* parent, WebViewEvents events) {
      auto view = std::make_unique<ScriptedWebView>(parent, std::move(events));
      views.push_back(view.get());
      return view;
    });
  }
  ~NewsFrameTest() override {
    // The window is destroyed before the factory is cleared. It owns the views, so the pointers in
    // views dangle from here on.
    window.reset();
    SetWebViewFactory({});
  }

  std::vector<ScriptedWebView*> views;  // in the order made; owned by their frames
};

TEST_F(NewsFrameTest, AFailedLoadGivesWayToTheMessageInTheSkinsColour) {
  LoadMessageFile(ProcessMessages(), std::string("[IND]\r\nMSG62 = Berita tidak dapat dimuat.\r\n"),
                  L"IND");
  Build("http://news.test/news", "http://news.test/banner");
  ASSERT_EQ(views.size(), 2u);
  std::vector<std::string> completed;
  // Replaces the frame's completion callback so the test can see that a failed load is still
  // reported through the sink.
  frame(0).sink().onComplete = [&](const std::string& url, bool) { completed.push_back(url); };
  EXPECT_EQ(views[0]->navigations, std::vector<std::string>{"http://news.test/news"});
  EXPECT_EQ(views[1]->navigations, std::vector<std::string>{"http://news.test/banner"});
  // Until a page has loaded the skin shows, not an empty page.
  EXPECT_FALSE(frame(0).view()->isVisible());
  EXPECT_EQ(frame(0).placeholder(), nullptr);

  // A failed load hides the view and puts a placeholder over exactly kNews. Its text is MSG62 in
  // the language just loaded.
  views[0]->Load("http://news.test/news", false);
  ASSERT_TRUE(PlaceholderShown(0));
  EXPECT_EQ(frame(0).placeholder()->text(), "Berita tidak dapat dimuat.");
  EXPECT_EQ(frame(0).placeholder()->geometry(), kNews);
  EXPECT_EQ(completed, std::vector<std::string>{"http://news.test/news"});
  // The whole window's snapshot cropped to the news frame. Over 10 pixels near the MSG colour mean
  // the text is drawn; no near-white pixels mean none of the white view shows through.
  const QImage shown = testing_support::Snapshot(*window).copy(kNews);
  EXPECT_GT(PixelsNear(shown, kTextColour), 10);
  EXPECT_EQ(PixelsNear(shown, 0xFFFFFF), 0);

  // The other frame goes its own way.
  EXPECT_EQ(frame(1).placeholder(), nullptr);
  views[1]->Load("http://news.test/banner", true);
  EXPECT_TRUE(PageShown(1));
  // A successful load leaves no retry pending.
  EXPECT_EQ(frame(1).pendingRetry(), std::nullopt);
}

TEST_F(NewsFrameTest, TriesTheStartAddressAgainAfterGrowingPausesUntilAPageLoads) {
  RetrySchedule schedule;
  schedule.pauses = {10ms, 20ms, 30ms};
  SetFrameRetrySchedule(schedule);
  Build("http://news.test/news", "http://news.test/banner");
  ASSERT_EQ(views.size(), 2u);
  ScriptedWebView& view = *views[0];

  // The pause after the 1st to 5th failure: once the list runs out, its last pause repeats.
  const std::chrono::milliseconds expected[] = {10ms, 20ms, 30ms, 30ms, 30ms};
  for (size_t failure = 0; failure < std::size(expected); ++failure) {
    SCOPED_TRACE(failure + 1);
    view.Load("http://news.test/news", false);
    EXPECT_TRUE(PlaceholderShown(0));
    EXPECT_EQ(frame(0).pendingRetry(), expected[failure]);
    // Each retry is one more navigation. After failure n (from 0), the list holds the start
    // navigation plus n + 1 retries, so n + 2 entries. When the retry is sent, the pending pause
    // is cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigations.size() == failure + 2; }, 10000));
    EXPECT_EQ(view.navigations.back(), "http://news.test/news");
    EXPECT_EQ(frame(0).pendingRetry(), std::nullopt);
  }
  // Navigations now hold 1 + 5 = 6 entries.
  view.Load("http://news.test/news", true);
  EXPECT_TRUE(PageShown(0));
  EXPECT_EQ(frame(0).pendingRetry(), std::nullopt);

  // A link of the page that fails later starts the pauses from the beginning, and the frame
  // goes back to its start address.
  view.Load("http://news.test/article", false);
  EXPECT_TRUE(PlaceholderShown(0));
  EXPECT_EQ(frame(0).pendingRetry(), 10ms);
  // Six earlier navigations plus this retry make seven. The retry goes to the start address, not
  // to the failed article.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigations.size() == 7; }, 10000));
  EXPECT_EQ(view.navigations.back(), "http://news.test/news");
  EXPECT_EQ(views[1]->navigations.size(), 1u) << "the banner frame is tried on its own";
}

TEST_F(NewsFrameTest, ALoadThatDoesNotEndInTimeIsStoppedAndCountsOnce) {
  RetrySchedule schedule;
  schedule.pauses = {1h, 2h};
  // Hour-long pauses keep any retry from firing during the test, so only the time-out acts. The
  // 20ms time-out elapses well inside the wait.
  schedule.loadTimeout = 20ms;
  SetFrameRetrySchedule(schedule);
  Build("http://news.test/news", "http://news.test/banner");
  ASSERT_EQ(views.size(), 2u);
  ScriptedWebView& view = *views[0];
  // A start with no end. After loadTimeout the frame calls Stop on the view, and this counts as
  // the first failure, so the first pause, 1h, is pending.
  view.events().loadStarted();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.stops == 1; }, 10000));
  EXPECT_TRUE(PlaceholderShown(0));
  EXPECT_EQ(frame(0).pendingRetry(), 1h);
  // The end the stop brings no longer counts.
  view.events().loadEnded(false);
  // Still 1h rather than 2h, so the stopped load was counted only once.
  EXPECT_EQ(frame(0).pendingRetry(), 1h);
  EXPECT_TRUE(PlaceholderShown(0));
}

TEST_F(NewsFrameTest, LinksForANewWindowGoToTheDesktopsBrowserIfTheyAreWebAddresses) {
  Build("http://news.test/news", "http://news.test/banner");
  ASSERT_EQ(views.size(), 2u);
  // The page loads first, so the test can check afterwards that new-window requests neither
  // navigate the frame nor hide its page.
  views[0]->Load("http://news.test/news", true);
  struct Case {
    const char* link;
    bool opened;
  } cases[] = {
      {"https://www.korvantis.example/event?id=7", true},
      {"http://127.0.0.1:8080/news", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"steam://run/1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    opened.clear();
    views[0]->events().newWindowRequested(QUrl(c.link));
    // Runs anything the request posted to the event loop before opened is checked.
    QCoreApplication::processEvents();
    // Only the http and https links reach the opener, each once and unchanged. Other schemes and
    // the empty link are dropped.
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.link} : std::vector<std::string>{});
  }
  // Still only the start navigation: no link was loaded into the frame itself.
  EXPECT_EQ(views[0]->navigations.size(), 1u);
  EXPECT_TRUE(PageShown(0));
}

TEST_F(NewsFrameTest, APopupPageShowsWhatItsViewShows) {
  Build("http://news.test/news", "http://news.test/banner");
  // The popup's view comes from the same factory, so views[2] is the popup's.
  ASSERT_TRUE(OpenPopupPage("http://news.test/event"));
  ASSERT_EQ(views.size(), 3u);
  const auto& popup = *window->popups().popups().at(0);
  QWidget* view = views[2]->widget();
  EXPECT_TRUE(view->isVisible());
  // Unlike a news frame, a popup keeps its view showing after a failed load.
  views[2]->Load("http://news.test/event", false);
  EXPECT_TRUE(view->isVisible());
  // Any other visible child of the popup's window would be drawn over its page, so all the others
  // must be hidden.
  for (const QWidget* child : popup.window()->findChildren<QWidget*>()) {
    EXPECT_TRUE(child == view || !child->isVisible()) << "a placeholder over the popup's page";
  }
}

#ifdef KORVANTIS_TEST_WEBENGINE
// The web engine draws nothing on the offscreen platform: these run under an X server and look
// at the screen.
class NewsFramePagesTest : public NewsFrameFixture {
 protected:
  NewsFramePagesTest() {
    // Two static pages in distinct solid colours, served by the test server from site(). The tests
    // look on screen for most of a frame in its page's colour.
    std::filesystem::create_directories(site());
    Page("one.html", "#2040c0");
    Page("two.html", "#20a040");
  }

  std::filesystem::path site() const { return folder.path() / "site"; }
  // No margin, so the background fills the whole frame. body adds content, and writing an existing
  // name replaces that page.
  void Page(const std::string& name, const std::string& colour, const std::string& body = "") {
    std::ofstream(site() / name) << "<html><body style=\"margin:0;background:" + colour + "\">" +
                                        body + "</body></html>";
  }
  static std::string Base(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  // What the screen shows of `rect` of the main window.
  QImage OnScreen(const QRect& rect) {
    // Maps the rectangle's corner to the screen and grabs the screen rather than the widget, since
    // the engine's drawing shows only there.
    const QPoint at = window->mapToGlobal(rect.topLeft());
    return QApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), rect.width(), rect.height())
        .toImage();
  }
  // The placeholder's text, and no white of a browser's page, on the screen.
  bool PlaceholderOnScreen(const QRect& rect) {
    const QImage shown = OnScreen(rect);
    return PixelsNear(shown, kTextColour) > 10 && PixelsNear(shown, 0xFFFFFF) == 0;
  }
  // Most of `rect` in the page colour `rgb`.
  bool PageOnScreen(const QRect& rect, std::uint32_t rgb) {
    // More than half the rectangle's pixels. For kNews that is over 160 × 120 / 2 = 9600.
    return PixelsNear(OnScreen(rect), rgb) > rect.width() * rect.height() / 2;
  }
};

TEST_F(NewsFramePagesTest, AnUnreachableSiteShowsThePlaceholderUntilTheServerAnswers) {
  if (QApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  RetrySchedule schedule;
  // One short pause makes each frame try again every 200ms, so the pages show soon after the
  // server starts.
  schedule.pauses = {200ms};
  SetFrameRetrySchedule(schedule);
  // A bound socket that does not listen: connections to its port are refused until the server
  // takes it over.
  std::uint16_t port = 0;
  // Fills in port with the bound port; a negative result means no socket was bound.
  const int reserved = testing_support::BindLoopbackSocket(port);
  ASSERT_GE(reserved, 0);
  Build(Base(port) + "one.html", Base(port) + "two.html");
  ASSERT_EQ(window->skin().browsers.size(), 2u);
  // Each frame fails on its own, on refused connections.
  EXPECT_TRUE(QTest::qWaitFor([&] { return PlaceholderShown(0) && PlaceholderShown(1); }, 60000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return PlaceholderOnScreen(kNews) && PlaceholderOnScreen(kBanner); }, 30000));

  ::close(reserved);
  // Closing the reserved socket frees the port for the server. The assert checks the server got
  // that same port, since the frames keep trying the old address.
  testing_support::TestHttpServer server(site(), port);
  ASSERT_EQ(server.port(), port);
  // The pages can show only through later retries, because the first tries already failed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return PageShown(0) && PageShown(1); }, 60000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return PageOnScreen(kNews, 0x2040c0) && PageOnScreen(kBanner, 0x20a040); }, 30000));
  EXPECT_EQ(frame(0).pendingRetry(), std::nullopt);
  // Neither page asked for a new window.
  EXPECT_TRUE(opened.empty());
}

TEST_F(NewsFramePagesTest, AnErrorStatusOrAnAnswerThatNeverEndsShowsThePlaceholder) {
  if (QApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  testing_support::TestHttpServer::Fault serverError;
  // The error page is white. A frame that showed it instead of the placeholder would fail the
  // no-white check in PlaceholderOnScreen.
  serverError.status = 500;
  serverError.body = "<html><body style=\"background:#ffffff\">Internal Server Error</body></html>";
  testing_support::TestHttpServer::Fault notFound = serverError;
  notFound.status = 404;
  testing_support::TestHttpServer::Fault stall;
  // The stall outlasts this case's 2s time-out, so only the time-out can end the load.
  stall.stall = 120s;
  stall.stallAfter = 10;
  // An error status must show without the time-out's help: its time-out is longer than the
  // wait. A stalled answer is tried once only: the test server holds a thread for each.
  struct Case {
    const char* name;
    testing_support::TestHttpServer::Fault fault;
    std::chrono::milliseconds loadTimeout;
    std::chrono::milliseconds pause;
  } cases[] = {{"500", serverError, 120s, 200ms},
               {"404", notFound, 120s, 200ms},
               {"stalled", stall, 2s, 1h}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetrySchedule schedule;
    schedule.pauses = {c.pause};
    schedule.loadTimeout = c.loadTimeout;
    SetFrameRetrySchedule(schedule);
    testing_support::TestHttpServer server(site());
    server.SetFault("/one.html", c.fault);
    // Each case gets a fresh window on its own server. The previous window is destroyed first, so
    // only one window's frames run at a time.
    window.reset();
    Build(Base(server.port()) + "one.html", Base(server.port()) + "two.html");
    ASSERT_EQ(window->skin().browsers.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlaceholderShown(0); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlaceholderOnScreen(kNews); }, 30000));
    // Only the error-status cases, whose 120s time-out exceeds the 60s wait, check the banner; the
    // stalled case skips this.
    if (c.loadTimeout > 60s) {
      // The banner's page is fine and shows, while the news frame keeps failing.
      EXPECT_TRUE(QTest::qWaitFor([&] { return PageOnScreen(kBanner, 0x20a040); }, 60000));
      EXPECT_TRUE(PlaceholderShown(0));
    }
  }
}

TEST_F(NewsFramePagesTest, ALinkForANewWindowOpensInTheDesktopsBrowser) {
  if (QApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  testing_support::TestHttpServer server(site());
  const std::string base = Base(server.port());
  // The whole page is the link; the page's own attempt to open a window is no click and goes
  // nowhere.
  Page("one.html", "#2040c0",
       "<a href=\"" + base +
           "two.html\" target=\"_blank\" style=\"position:fixed;inset:0\"></a>"
           "<script>window.open('" +
           base + "ad.html');</script>");
  Build(base + "one.html", base + "two.html");
  ASSERT_EQ(window->skin().browsers.size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageOnScreen(kNews, 0x2040c0); }, 60000));
  // Counted once the page shows, so a window made by the page's script or by the click would raise
  // the count.
  const size_t windows = QApplication::topLevelWidgets().size();

  // The engine takes mouse input on its focus proxy, so the click goes there. The point is the
  // frame's centre in the frame's own coordinates: (89, 69) − (10, 10) = (79, 59).
  QWidget* input = frame(0).view()->focusProxy();
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::LeftButton, {}, kNews.center() - kNews.topLeft());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 30000));
  // Only the clicked link reaches the desktop's browser.
  EXPECT_EQ(opened, std::vector<std::string>{base + "two.html"});
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  // The frame keeps its own page after the click.
  EXPECT_TRUE(PageOnScreen(kNews, 0x2040c0));
  // The script's window.open never even requested ad.html from the server.
  for (const auto& request : server.Requests()) EXPECT_NE(request.path, "/ad.html");
}
#endif

}  // namespace
