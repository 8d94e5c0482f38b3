#include "app/window/modal_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QPainter>

#include "app/window/window.h"
#include "ui/qt/main_window_pointer.h"

namespace {

CModalWindow*& CurrentSlot() {
  static CModalWindow* current = nullptr;
  return current;
}

// The dialog paints through its window object: background and statics, the buttons being
// child widgets that draw themselves.
class ModalDialog final : public QDialog {
 public:
  ModalDialog(QWidget* owner, CBaseWindow& window) : QDialog(owner), window_(window) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ModalDialog"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    window_.Paint(painter);
  }
  // Escape and the window manager's close reach the platform's dialog as the command of a
  // button ID 2 that the layout does not have: the window ends only through its own buttons.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  CBaseWindow& window_;
};

}  // namespace

CModalWindow::CModalWindow(const ResourceFiles& files, UiHost& host, std::atomic<int>& location)
    : CBaseWindow(files, host), cursorPosition([] { return QCursor::pos(); }), location_(location) {
  hoverTimer_.setInterval(kHoverTimerMs);
  QObject::connect(&hoverTimer_, &QTimer::timeout, [this] { OnHoverTimer(); });
}

CModalWindow::~CModalWindow() {
  hoverTimer_.stop();
  if (CurrentSlot() == this) CurrentSlot() = nullptr;
  // The buttons are children of the dialog: they go before it does.
  buttonList.clear();
}

bool CModalWindow::Open(QWidget* owner, int x, int y, std::string layoutFile, std::string region) {
  // Dialog units as the platform counts them: a pixel is 1 / unit of a dialog unit.
  scaleX = 1.0 / (kDialogBaseUnitX / 4);
  scaleY = 1.0 / (kDialogBaseUnitY / 8);
  parentHwnd = owner;
  layoutFile_ = std::move(layoutFile);
  region_ = std::move(region);
  dialog_ = std::make_unique<ModalDialog>(owner, *this);
  hwnd = dialog_.get();
  const QPoint topLeft = owner != nullptr ? owner->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  dialog_->setGeometry(topLeft.x(), topLeft.y(), kWidth, kHeight);
  if (!LoadLayout(layoutFile_, region_)) {
    buttonList.clear();
    hwnd = nullptr;
    dialog_.reset();
    return false;
  }
  if (!imageList.empty()) dialog_->setMask(ColourKeyShape(*imageList.front()));
  if (layoutFile_ == kLocationLayoutFile) ShowCurrentLocation();
  hoverTimer_.start();
  hoverLink_ = false;
  if (auto* main = dynamic_cast<Window*>(MainWindowWidget())) main->SetHoverLink(false);
  UpdateCursor();
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->show();
  return true;
}

int CModalWindow::DoModal(QWidget* owner, int x, int y, std::string layoutFile,
                          std::string region) {
  if (!Open(owner, x, y, std::move(layoutFile), std::move(region))) return -1;
  CurrentSlot() = this;
  const int result = dialog_->exec();
  hoverTimer_.stop();
  CurrentSlot() = nullptr;
  return result;
}

int CModalWindow::result() const {
  return dialog_ ? dialog_->result() : -1;
}

bool CModalWindow::isOpen() const {
  return dialog_ && dialog_->isVisible();
}

CModalWindow* CModalWindow::Current() {
  return CurrentSlot();
}

void CModalWindow::ShowCurrentLocation() {
  const int index = location_;
  const int id = index == 0 ? kFirstLocationButtonId : (index == 1 ? kSecondLocationButtonId : 0);
  if (CCTButton* button = FindButton(id)) {
    button->checkedFlag = true;
    button->OnDrawItem(true);
  }
}

void CModalWindow::OnCommand(int id) {
  CCTButton* button = FindButton(id);
  if (button == nullptr || !dialog_) return;
  const bool chosen = location_ != -1;
  if (button->type() == button_type::kClose) {
    if (chosen) dialog_->done(2);
  } else if (id == kOkButtonId) {
    if (chosen) dialog_->done(1);
  } else if (id == kFirstLocationButtonId) {
    Choose(kFirstLocationButtonId, kSecondLocationButtonId, 0);
  } else if (id == kSecondLocationButtonId) {
    Choose(kSecondLocationButtonId, kFirstLocationButtonId, 1);
  }
  button->OpenLink();
}

void CModalWindow::Choose(int chosen, int other, int index) {
  CCTButton* button = FindButton(chosen);
  if (button == nullptr || button->checkedFlag) return;
  button->checkedFlag = true;
  if (CCTButton* otherButton = FindButton(other)) {
    otherButton->checkedFlag = false;
    otherButton->OnDrawItem(false);
  }
  location_ = index;
}

// The window lights its buttons from the cursor's position rather than from mouse messages,
// which a modal loop and a colour-keyed shape do not always deliver.
void CModalWindow::OnHoverTimer() {
  if (!dialog_) return;
  const QPoint mouse = dialog_->mapFromGlobal(cursorPosition());
  OnMouseMove(mouse.x(), mouse.y());
  UpdateCursor();
}

void CModalWindow::UpdateCursor() {
  if (dialog_) dialog_->setCursor(hoverLink_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
