#pragma once
// What a news frame does about a page that cannot be loaded (a connection, name-lookup or
// certificate error, an HTTP error status, or no end within the schedule's time-out): the web
// view is hidden behind a placeholder and the start address is loaded again after a growing
// pause, until a page loads. The view stays hidden until its first page has loaded, so that a
// slow first load shows the skin rather than an empty page. Nothing waits for it: all of it runs
// on timers of the UI thread.

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

#include "app/window/news_placeholder.h"
#include "app/window/news_retry.h"

class WebView;

class PageFallback {
 public:
  // For `view`; the placeholder takes its widget's place when needed.
  PageFallback(WebView& view, QUrl startUrl, PlaceholderLook look, RetrySchedule schedule);
  ~PageFallback();
  PageFallback(const PageFallback&) = delete;
  PageFallback& operator=(const PageFallback&) = delete;

  // Loads the start address.
  void Load();
  // The view's reports (WebViewEvents).
  void OnLoadStarted();
  void OnLoadEnded(bool loaded);

  // The placeholder, once a load has failed (shown only while the page is missing).
  NewsPlaceholder* placeholder() const { return placeholder_; }
  // The pause before the next try, while one is waiting.
  std::optional<std::chrono::milliseconds> pendingRetry() const;

 private:
  void BeginLoad();
  void Fail();

  WebView& view_;
  QUrl startUrl_;
  PlaceholderLook look_;
  RetrySchedule schedule_;
  QPointer<NewsPlaceholder> placeholder_;  // a child of the view's parent
  QTimer loadTimer_;                       // the time-out of the load in progress
  QTimer retryTimer_;
  int failures_ = 0;      // failed loads since the last one that loaded
  bool loading_ = false;  // a load is under way and its end still counts
};
