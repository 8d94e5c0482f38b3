#pragma once
// PgAXPlay: a web page in a rectangle of a window, navigated once to its start address, with
// PgIESink receiving its page-complete events. OpenBrowserFrame puts one in the main window for
// each BROWSER element of the layout.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/window/base_window.h"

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
  using CBaseWindow::CBaseWindow;
  ~PgAXPlay() override;

  // A page of `width` x `height` at (x, y) of `owner`, loading `url`. False, after the box
  // "Unable to Initialize WB" captioned with message 0, when no browser can be made.
  bool Create(QWidget* owner, const std::string& url, int x, int y, int width, int height);

  PgIESink& sink() { return sink_; }
  QWidget* view() const { return hostHwnd_; }

 private:
  QPointer<QWidget> hostHwnd_;
  PgIESink sink_;
};

// A frame in `owner` (the main window), kept in `frames` on success. False when there is no
// owner or the browser cannot be made.
bool OpenBrowserFrame(QWidget* owner, const ResourceFiles& files, UiHost& host,
                      std::vector<std::unique_ptr<PgAXPlay>>& frames, const std::string& url, int x,
                      int y, int width, int height);
