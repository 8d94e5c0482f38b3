#pragma once
// PgAXPlay: a web page in a rectangle of a window, navigated once to its start address, with
// PgIESink receiving its page-complete events. OpenBrowserFrame puts one in the main window for
// each BROWSER element of the layout; those frames cover a page that cannot be loaded with a
// placeholder and try again on their own (PageFallback). A link in the page that asks for a new
// window opens in the desktop's browser.

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/window/base_window.h"
#include "app/window/news_placeholder.h"
#include "app/window/news_retry.h"

class PageFallback;
class WebView;

class PgIESink {
 public:
  // A page finished loading. The address is compared with "about:blank"; nothing follows from
  // the comparison.
  void DocumentComplete(const std::string& url);
  // Tests listen here: (address, whether it was "about:blank").
  std::function<void(const std::string&, bool)> onComplete;
};

class PgAXPlay final : public CBaseWindow {
 public:
  PgAXPlay(const ResourceFiles& files, UiHost& host);
  ~PgAXPlay() override;

  // Before Create: a page that cannot be loaded gives way to a placeholder in `look`, and the
  // start address is loaded again on `schedule` until a page loads. Without it the frame shows
  // whatever the web view shows.
  void CoverFailedLoads(PlaceholderLook look, RetrySchedule schedule);

  // A page of `width` x `height` at (x, y) of `owner`, loading `url`. False, after the box
  // "Unable to Initialize WB" captioned with message 0, when no browser can be made.
  bool Create(QWidget* owner, const std::string& url, int x, int y, int width, int height);

  PgIESink& sink() { return sink_; }
  QWidget* view() const { return hostHwnd_; }
  // With CoverFailedLoads: the placeholder once a load has failed, and the pause before the next
  // try while one is waiting.
  const NewsPlaceholder* placeholder() const;
  std::optional<std::chrono::milliseconds> pendingRetry() const;

 private:
  void OpenNewWindowLink(const QUrl& url);

  std::unique_ptr<WebView> web_;
  QPointer<QWidget> hostHwnd_;
  PgIESink sink_;
  std::optional<std::pair<PlaceholderLook, RetrySchedule>> coverSettings_;
  std::unique_ptr<PageFallback> fallback_;
};

// A frame in `owner` (the main window), kept in `frames` on success, that covers a page that
// cannot be loaded with a placeholder in `look` and tries again on FrameRetrySchedule. False
// when there is no owner or the browser cannot be made.
bool OpenBrowserFrame(QWidget* owner, const ResourceFiles& files, UiHost& host,
                      std::vector<std::unique_ptr<PgAXPlay>>& frames, const std::string& url, int x,
                      int y, int width, int height, const PlaceholderLook& look);
