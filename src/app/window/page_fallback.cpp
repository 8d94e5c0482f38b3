/*
 * Keeps a web view's news page coming back after failed loads. Each load, whether begun here or by
 * the view, arms a time-out. A failed or timed-out end hides the view, shows a placeholder made on
 * first need in its place, and arms a retry whose pause grows with the failures in a row. A load
 * that ends well resets the count and puts the view back.
 */
#include "app/window/page_fallback.h"

#include <QWidget>

#include "app/window/web_view.h"

PageFallback::PageFallback(WebView& view, QUrl startUrl, PlaceholderLook look,
                           RetrySchedule schedule)
    : view_(view), startUrl_(std::move(startUrl)), look_(look), schedule_(std::move(schedule)) {
  loadTimer_.setSingleShot(true);
  retryTimer_.setSingleShot(true);
  QObject::connect(&loadTimer_, &QTimer::timeout, &loadTimer_, [this] {
    // Stopping may report the end at once; by now it no longer counts.
    loading_ = false;
    Fail();
    view_.Stop();
  });
  QObject::connect(&retryTimer_, &QTimer::timeout, &retryTimer_, [this] { Load(); });
}

PageFallback::~PageFallback() {
  // The placeholder is a child of the view's parent; if that parent already deleted it, the
  // QPointer is null and the delete does nothing.
  delete placeholder_.data();
}

void PageFallback::Load() {
  BeginLoad();
  view_.Navigate(startUrl_);
}

void PageFallback::OnLoadStarted() {
  BeginLoad();
}

// A load under way is the next try, whoever began it (a retry, or a link in the page).
void PageFallback::BeginLoad() {
  loading_ = true;
  // A load begun by a link in the page also cancels a waiting retry.
  retryTimer_.stop();
  loadTimer_.start(schedule_.loadTimeout);
}

void PageFallback::OnLoadEnded(bool loaded) {
  // An end without a counted start, such as one after a time-out, changes nothing.
  if (!loading_) return;
  loading_ = false;
  loadTimer_.stop();
  if (!loaded) {
    Fail();
    return;
  }
  failures_ = 0;
  if (placeholder_) placeholder_->hide();
  if (QWidget* widget = view_.widget()) widget->show();
}

void PageFallback::Fail() {
  ++failures_;
  QWidget* widget = view_.widget();
  if (widget != nullptr) {
    widget->hide();
    // The placeholder is made once, with the geometry the view's widget has at the first failure;
    // without a widget the retry is still armed.
    if (!placeholder_) {
      placeholder_ = new NewsPlaceholder(widget->parentWidget(), widget->geometry(), look_);
    }
  }
  if (placeholder_) placeholder_->show();
  // Example with the default pauses: the third failure in a row waits 60 s before the next load.
  retryTimer_.start(schedule_.PauseAfter(failures_));
}

std::optional<std::chrono::milliseconds> PageFallback::pendingRetry() const {
  if (!retryTimer_.isActive()) return std::nullopt;
  return std::chrono::milliseconds(retryTimer_.interval());
}
