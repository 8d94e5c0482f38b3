/*
 * Drives the main window frame by frame. A timer calls Tick every kRepaintMs: it rebuilds the skin
 * when the patch process marked it dirty, updates hover states and the time-left text, and
 * repaints a cached frame only when its inputs changed. Qt is then asked to redraw just the
 * changed rows, which paintEvent copies from that frame. Button clicks are queued by PostCommand
 * and dispatched by button type in OnCommand. The constructor registers handlers with the host and
 * the destructor clears them, so the host stops calling into a destroyed window.
 */
#include "app/window/main_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "app/patch_process.h"
#include "app/window/frame_change.h"
#include "app/window/patch_thread_wait.h"
#include "app/window/qt_ui_host.h"
#include "app/window/secondary_windows.h"
#include "app/window/start_action.h"
#include "common/messages/message_table.h"
#include "platform/clock.h"
#include "ui/qt/open_link.h"

namespace {
constexpr int kRecoveryQuestion = 39;
}

MainWindow::MainWindow(CPatchProcess& app, QtUiHost& host, const ResourceFiles& resources,
                       const std::wstring& title)
    : Window(title),
      cursorPosition([] { return QCursor::pos(); }),
      tickCount(platform::TickCount),
      app_(app),
      host_(host),
      resources_(resources),
      popups_(*this, resources, app.host()) {
  setFocusPolicy(Qt::StrongFocus);
  host_.SetMainWindow(this);
  host_.SetRecoveryHandler([this] { app_.StartRecovery(); });
  host_.SetLocationTextHandler([this](const std::wstring& text) { SetLocationButtonText(text); });
  SetPopupOpener([this](const std::string& url) { return popups_.OpenPopupPage(url); });
  // The window repaints itself whatever happens, so that the patch thread's progress is on
  // screen within 33 ms.
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { Tick(); });
  repaintTimer_.start(kRepaintMs);
}

MainWindow::~MainWindow() {
  host_.SetMainWindow(nullptr);
  host_.SetRecoveryHandler(nullptr);
  host_.SetLocationTextHandler(nullptr);
  SetPopupOpener({});
}

void MainWindow::RebuildIfDirty() {
  // exchange reads and clears the flag in one step, so a flag set during the rebuild survives for
  // the next tick.
  if (app_.layoutDirty.exchange(false)) RebuildLayout();
}

void MainWindow::RebuildLayout() {
  // A new revision makes the next RenderFrame see changed inputs and repaint even when the texts
  // are the same.
  ++skinRevision_;
  if (optionMenu_) optionMenu_->Close();
  skin_.Release();
  // On failure the skin stays released; PaintMainFrame then finds no background and every frame
  // fails until the next rebuild.
  if (!BuildMainSkin(skin_, *this, app_, resources_, [this](int id) { PostCommand(id); })) return;
  if (skin_.background) {
    SetClientSize(skin_.background->width(), skin_.background->height());
    ApplyColourKey(*skin_.background);
  }
  for (auto& [id, edit] : skin_.edits) {
    edit->onTab = [this](const SkinEdit& from) { TabFromEdit(from); };
    // The start button's ID is looked up at each press, not when the handler is made.
    edit->onEnter = [this] { PostCommand(skin_.FindStartButtonId()); };
  }
  // The window holds the keyboard at first, so that both fields show their hints.
  setFocus();
}

bool MainWindow::RenderFrame() {
  RebuildIfDirty();
  UpdateHoverStates();
  UpdateTimeLeft();
  const FrameInputs inputs = CurrentInputs();
  // Same inputs as the frame on screen: nothing to paint.
  if (painted_ == inputs) return true;
  // Cleared before painting, so a failed paint is tried again on the next call instead of being
  // taken as current.
  painted_.reset();
  if (!PaintMainFrame(scratch_, skin_, app_)) return false;
  // united, not assigned: a frame rendered from paintEvent adds rows that no Tick has sent to
  // update yet.
  changed_ = changed_.united(ChangedRows(frame_, scratch_));
  // The old frame becomes the scratch buffer, and PaintMainFrame allocates a new one only when the
  // size changes.
  std::swap(frame_, scratch_);
  painted_ = inputs;
  return true;
}

MainWindow::FrameInputs MainWindow::CurrentInputs() const {
  return {app_.StatusText(), app_.versionText(), app_.totalFraction, app_.stepFraction,
          skinRevision_};
}

void MainWindow::OpenPendingNewsFrames() {
  OpenNewsFrames(skin_, *this, app_, resources_);
}

void MainWindow::ShowThenOpenNews(std::chrono::milliseconds limit) {
  show();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Events are pumped in 10 ms slices until the first real paint or the deadline, whichever comes
  // first.
  while (!paintedOnScreen_ && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  OpenPendingNewsFrames();
}

void MainWindow::Tick() {
  // After a paint, never inside one: a frame that cannot be made shows a message box.
  if (paintedOnScreen_) OpenPendingNewsFrames();
  // A failed frame or an empty change means no update request.
  if (!RenderFrame() || changed_.isEmpty()) return;
  update(changed_);
  changed_ = QRect();
}

void MainWindow::UpdateHoverStates() {
  // While disabled or under a modal box the hover states stay as they were.
  if (!app_.windowEnabled) return;
  const QPoint mouse = mapFromGlobal(cursorPosition());
  const CCTButton* hovered = nullptr;
  const auto update = [&](CCTButton& button) {
    button.UpdateHover(mouse.x(), mouse.y());
    if (button.state() == button_state::kHover) hovered = &button;
  };
  for (const auto& [id, button] : skin_.buttons) update(*button);
  // Site buttons too: after a page change, the button that shows the selected site draws pressed.
  for (const auto& button : skin_.siteButtons) update(*button);
  SetHoverLink(hovered != nullptr && !hovered->link().empty());
}

void MainWindow::UpdateTimeLeft() {
  const std::uint32_t now = tickCount();
  // The estimate is sampled every tick, but the text is recomputed only when timeLeft_ says it is
  // due.
  estimate_.Sample(now, app_.ProgressNow(), app_.patchThreadState);
  if (!timeLeft_.Due(now)) return;
  StaticInfo* text = skin_.FindStatic(kTimeLeftStaticId);
  if (text == nullptr) return;
  std::wstring expanded = TimeLeftText(estimate_.Left(), text->fmt);
  // Unchanged text keeps the revision, so no repaint follows.
  if (expanded == text->text) return;
  text->text = std::move(expanded);
  ++skinRevision_;
}

void MainWindow::paintEvent(QPaintEvent* event) {
  // A rebuild may show a message box: never inside a paint.
  if (app_.layoutDirty) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          RebuildIfDirty();
          Tick();
        },
        Qt::QueuedConnection);
    return;
  }
  // The first paint can come before any tick, so the frame is rendered on demand; if that fails
  // the window is left unpainted.
  if (frame_.isNull() && !RenderFrame()) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Only the exposed rectangle is copied, and Source mode replaces its pixels outright.
  painter.drawImage(event->rect().topLeft(), frame_, event->rect());
  paintedOnScreen_ = true;
}

void MainWindow::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  update();
}

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Tab and Backtab both move focus the same way, and the event is consumed.
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        TabFromWindow();
        return true;
      }
      break;
    }
    // A modal box over the window: hover effects stop until it closes.
    case QEvent::WindowBlocked:
      app_.windowEnabled = false;
      break;
    case QEvent::WindowUnblocked:
      app_.windowEnabled = true;
      break;
    case QEvent::EnabledChange:
      app_.windowEnabled = isEnabled();
      break;
    case QEvent::Move:
      if (optionMenu_) optionMenu_->FollowOwner();
      break;
    default:
      break;
  }
  return Window::event(event);
}

void MainWindow::TabFromWindow() {
  for (const auto& [id, edit] : skin_.edits) {
    // The first edit in ID order other than the last one focused. With two fields Tab alternates;
    // with one field a second Tab does nothing.
    if (id == lastTabFocus_) continue;
    lastTabFocus_ = id;
    edit->setFocus(Qt::TabFocusReason);
    return;
  }
}

void MainWindow::TabFromEdit(const SkinEdit& from) {
  auto it = skin_.edits.find(from.id());
  if (it == skin_.edits.end()) return;
  ++it;
  // Past the last edit in ID order focus wraps to the first.
  if (it == skin_.edits.end()) it = skin_.edits.begin();
  it->second->setFocus(Qt::TabFocusReason);
}

// Commands run after the control's own event has finished: an action may rebuild the skin and
// delete the control that sent it.
void MainWindow::PostCommand(int id) {
  QMetaObject::invokeMethod(
      this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void MainWindow::OnCommand(int id) {
  CCTButton* button = skin_.FindButton(id);
  if (button == nullptr) return;
  switch (button->type()) {
    case button_type::kStart:
      if (app_.patchThreadState == 0) StartAction();
      break;
    case button_type::kClose:
      Close();
      break;
    case button_type::kRecovery:
      if (app_.host().ShowMessageBox(GetMessageText(kRecoveryQuestion), app_.gameName, mb::kYesNo,
                                     true) != mb::kAnswerNo) {
        app_.StartRecovery();
      }
      break;
    case button_type::kRememberCheck:
    case button_type::kRememberCaption:
      app_.ToggleRememberId();
      break;
    case button_type::kOption:
      optionMenu().ToggleLanguageMenu(*this, skin_, app_);
      break;
    case button_type::kMinimise:
      showMinimized();
      break;
    case button_type::kLocation:
      if (app_.patchThreadState == 0) RunSelectLocation(*this, resources_, app_);
      break;
    default:
      // Every other button type opens its link.
      button->OpenLink();
      break;
  }
}

void MainWindow::StartAction() {
  std::wstring account;
  std::wstring password;
  for (const auto& [id, edit] : skin_.edits) {
    (edit->type() == 0 ? account : password) = edit->GetText();
  }
  RunStartAction(app_, account, password);
}

void MainWindow::Close() {
  // The flags are set first, then shutdown begins and the patch thread is waited for, and only
  // after that is the window hidden and exit queued.
  app_.closeRequested = true;
  app_.cancelRequested = true;
  host_.BeginShutdown();
  if (optionMenu_) optionMenu_->Close();
  WaitForPatchThreadServingCalls(app_);
  hide();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

COptionMenu& MainWindow::optionMenu() {
  // Made on first use and kept until the window is destroyed.
  if (!optionMenu_) optionMenu_ = std::make_unique<COptionMenu>(resources_, app_.host());
  return *optionMenu_;
}

void MainWindow::SetLocationButtonText(const std::wstring& text) {
  for (const auto& [id, button] : skin_.buttons) {
    // Every location button gets the text, not only the first.
    if (button->type() == button_type::kLocation) button->SetCaption(text);
  }
}
