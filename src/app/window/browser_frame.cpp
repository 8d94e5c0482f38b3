/*
 * Hosts a web page in a rectangle of a window. Create wires the view's events to the sink, to the
 * optional PageFallback and to the new-window filter. It then either lets the fallback do the
 * first load or navigates and shows the view itself. OpenBrowserFrame always turns failure cover
 * on before Create and keeps the frame only when Create succeeds. The destructor resets fallback_
 * before web_ because the fallback was built on *web_.
 */
#include "app/window/browser_frame.h"

#include "app/window/page_fallback.h"
#include "app/window/web_view.h"
#include "common/messages/message_table.h"
#include "common/ui_host.h"

namespace {
constexpr int kBrowserFailureCaption = 0;
}

void PgIESink::DocumentComplete(const std::string& url) {
  const bool blank = url == "about:blank";
  if (onComplete) onComplete(url, blank);
}

PgAXPlay::PgAXPlay(const ResourceFiles& files, UiHost& host) : CBaseWindow(files, host) {}

// The fallback first: it holds the view and its placeholder.
PgAXPlay::~PgAXPlay() {
  fallback_.reset();
  web_.reset();
}

void PgAXPlay::CoverFailedLoads(PlaceholderLook look, RetrySchedule schedule) {
  // Replaces any earlier settings; Create reads them once, so a call after Create has no effect on
  // that frame.
  coverSettings_.emplace(look, std::move(schedule));
}

bool PgAXPlay::Create(QWidget* owner, const std::string& url, int x, int y, int width, int height) {
  parentHwnd = owner;
  WebViewEvents events;
  events.pageComplete = [this](const QString& address) {
    sink_.DocumentComplete(address.toStdString());
  };
  // fallback_ is still null until the cover is made below, and always null without cover, so these
  // load events are then dropped.
  events.loadStarted = [this] {
    if (fallback_) fallback_->OnLoadStarted();
  };
  events.loadEnded = [this](bool loaded) {
    if (fallback_) fallback_->OnLoadEnded(loaded);
  };
  events.newWindowRequested = [this](const QUrl& link) { OpenNewWindowLink(link); };
  web_ = CreateWebView(owner, std::move(events));
  // No view could be made: the box is shown, and parentHwnd stays set while hwnd stays null.
  if (!web_) {
    host_.ShowMessageBox(L"Unable to Initialize WB", GetMessageText(kBrowserFailureCaption),
                         mb::kOk, true);
    return false;
  }
  QWidget* view = web_->widget();
  // hostHwnd_ is a QPointer, so view() returns null once the widget is deleted elsewhere.
  hostHwnd_ = view;
  hwnd = view;
  view->setGeometry(x, y, width, height);
  const QUrl start(QString::fromStdString(url));
  // With cover the fallback loads the start address and decides what is shown; without it the view
  // navigates and is shown here.
  if (coverSettings_) {
    fallback_ =
        std::make_unique<PageFallback>(*web_, start, coverSettings_->first, coverSettings_->second);
    fallback_->Load();
    return true;
  }
  web_->Navigate(start);
  view->show();
  return true;
}

const NewsPlaceholder* PgAXPlay::placeholder() const {
  return fallback_ ? fallback_->placeholder() : nullptr;
}

std::optional<std::chrono::milliseconds> PgAXPlay::pendingRetry() const {
  return fallback_ ? fallback_->pendingRetry() : std::nullopt;
}

// Only web addresses: a page must not have the desktop open its files or other programs.
void PgAXPlay::OpenNewWindowLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The scheme is lowered first, so "HTTPS" passes; "file", "mailto" and any other scheme are
  // dropped silently.
  if (scheme != "http" && scheme != "https") return;
  host_.OpenUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

bool OpenBrowserFrame(QWidget* owner, const ResourceFiles& files, UiHost& host,
                      std::vector<std::unique_ptr<PgAXPlay>>& frames, const std::string& url, int x,
                      int y, int width, int height, const PlaceholderLook& look) {
  if (owner == nullptr) return false;
  auto frame = std::make_unique<PgAXPlay>(files, host);
  frame->CoverFailedLoads(look, FrameRetrySchedule());
  // On failure the unique_ptr destroys the frame here and `frames` is left unchanged.
  if (!frame->Create(owner, url, x, y, width, height)) return false;
  frames.push_back(std::move(frame));
  return true;
}
