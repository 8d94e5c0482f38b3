/*
 * Builds the drop-down language list of the main window's option button from the skin's language
 * entries, places it under the button's right edge, and routes the list window's paint and mouse
 * events back into the menu. Moves and presses set the state of the entry under the mouse; the
 * release applies the pressed entry's language and always closes the list. Close defers deleting
 * the widget, so it may run from within the list's own event handlers.
 */
#include "app/window/option_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/messages/select_language.h"
#include "app/patch_process.h"
#include "app/window/main_skin.h"

namespace {

// Each entry's image stacks its frames vertically, so one frame is the image height divided by
// this.
constexpr int kFramesPerItem = 4;

// The list window hands its mouse and paint events to the menu.
class LanguageList final : public QWidget {
 public:
  LanguageList(QWidget* owner, COptionMenu& menu)
      : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), menu_(menu) {
    setWindowTitle(QStringLiteral("PopupMenuWnd"));
    setObjectName(QStringLiteral("PopupMenuWnd"));
    setMouseTracking(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, Qt::gray);
    setPalette(grey);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    menu_.DrawList(painter);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    menu_.OnListMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    menu_.OnListButtonDown(event->position().toPoint().x(), event->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    menu_.OnListButtonUp(event->position().toPoint().x(), event->position().toPoint().y());
  }
  void leaveEvent(QEvent* /*event*/) override { menu_.OnListMouseLeave(); }

 private:
  COptionMenu& menu_;
};

// The first button of the option type met in the skin's button map, or null.
CCTButton* FindOptionButton(const MainSkin& skin) {
  for (const auto& [id, button] : skin.buttons) {
    if (button->type() == button_type::kOption) return button.get();
  }
  return nullptr;
}

}  // namespace

COptionMenu::COptionMenu(const ResourceFiles& files, UiHost& host) : CBaseWindow(files, host) {}

COptionMenu::~COptionMenu() {
  Close();
}

void COptionMenu::ToggleLanguageMenu(QWidget& owner, const MainSkin& skin, CPatchProcess& app) {
  const CCTButton* button = FindOptionButton(skin);
  const auto& entries = skin.env.lnImages;
  if (button == nullptr || entries.empty()) return;
  // A toggle while the list is open closes it rather than rebuilding it.
  if (isOpen()) {
    Close();
    return;
  }
  owner_ = &owner;
  app_ = &app;
  items_.clear();
  for (const LanguageImageInfo& entry : entries) {
    Item item;
    // An entry without an image gets a null image, which counts as zero width and zero frame
    // height.
    if (entry.image)
      item.image = std::make_unique<SkinImage>(std::make_unique<CHBitmap>(*entry.image));
    item.icon = entry.icon;
    item.language = entry.language;
    items_.push_back(std::move(item));
  }
  width_ = 0;
  // The height starts at 1 for the extra row that DrawList fills from the last entry's strip.
  height_ = 1;
  for (const Item& item : items_) {
    width_ = std::max(width_, item.image ? item.image->width() : 0);
    height_ += FrameHeight(item);
  }
  // Right-aligns the list with the button. Example: a button at x 300 and 40 wide with a list 100
  // wide gives x_ 240; the list sits 2 pixels below the button's frame.
  x_ = button->x() + button->width() - width_;
  y_ = button->y() + button->frameHeight() + 2;
  auto* list = new LanguageList(&owner, *this);
  list_ = list;
  hwnd = list;
  parentHwnd = &owner;
  // list_ has to be set first, as FollowOwner does nothing while isOpen is false.
  FollowOwner();
  list->resize(width_, height_);
  list->show();
}

void COptionMenu::FollowOwner() {
  if (!isOpen() || owner_ == nullptr) return;
  list_->move(owner_->mapToGlobal(QPoint(x_, y_)));
}

void COptionMenu::Close() {
  // The list may be closing from inside one of its own events: it goes once they are done.
  if (list_) {
    list_->hide();
    list_->deleteLater();
  }
  list_.clear();
  hwnd = nullptr;
  items_.clear();
  pressedItem_ = -1;
  trackingLeave_ = false;
}

int COptionMenu::FrameHeight(const Item& item) const {
  return item.image ? item.image->height() / kFramesPerItem : 0;
}

int COptionMenu::ItemAt(int x, int y) const {
  if (items_.empty() || x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
  // Rows are taken as equally high. Example: three entries with 20-pixel frames give height_ 61
  // and rowHeight 20; y 60 gives row 3, clamped to the last entry, 2.
  const int rowHeight = height_ / static_cast<int>(items_.size());
  if (rowHeight <= 0) return -1;
  // The list is one row taller than its entries: that row belongs to the last entry.
  return std::min(y / rowHeight, static_cast<int>(items_.size()) - 1);
}

bool COptionMenu::SetStates(int x, int y, int state) {
  const int hit = ItemAt(x, y);
  if (hit < 0) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i].state = static_cast<int>(i) == hit ? state : 0;
  }
  if (list_) list_->update();
  return true;
}

void COptionMenu::OnListMouseMove(int x, int y) {
  // Leaving the list closes it only after the mouse has been over an entry.
  if (!SetStates(x, y, 1)) return;
  trackingLeave_ = true;
}

void COptionMenu::OnListButtonDown(int x, int y) {
  if (!SetStates(x, y, 2)) return;
  pressedItem_ = ItemAt(x, y);
  trackingLeave_ = true;
}

void COptionMenu::OnListButtonUp(int x, int y) {
  // The language comes from the entry pressed, not the one released over; a release outside the
  // list still applies it.
  SetStates(x, y, 1);
  if (pressedItem_ >= 0 && app_ != nullptr && owner_ != nullptr) {
    const int language = items_[static_cast<std::size_t>(pressedItem_)].language;
    // Choosing the current language only closes the list.
    if (language != app_->languageIndex) {
      // The choice is stored before the switch; without a config, only the switch happens.
      if (app_->config) {
        app_->config->nation = language;
        app_->config->Save();
      }
      SelectLanguage(*app_, files_, language);
    }
  }
  // Close clears items_, so it must come after the language is read.
  Close();
}

void COptionMenu::OnListMouseLeave() {
  if (!trackingLeave_) return;
  Close();
}

void COptionMenu::DrawList(QPainter& painter) const {
  int top = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    const int frame = FrameHeight(item);
    // The last entry copies one row more to fill the extra row; the source starts at state times
    // the frame height, e.g. row 40 for a pressed entry with 20-pixel frames.
    const int extra = i + 1 == items_.size() ? 1 : 0;
    const int source = item.state * frame;
    BlendImagePart(item.image.get(), painter, 0, top, 0, source, width_, source + frame + extra);
    top += frame;
  }
}
