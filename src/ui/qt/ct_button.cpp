/*
 * Builds and runs the skinned image button. CreateButton loads its image and icon strip and
 * constructs a CCTButton, which places itself at the layout position with one frame's size. State
 * changes come by two paths: UpdateHover, from the mouse position and the settings, and
 * OnDrawItem, from the mouse holding the button down. Both store state_ and call Redraw, and
 * paintEvent then picks the frame row, caption colour and icon from state_.
 */
#include "ui/qt/ct_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/text_codec.h"
#include "ui/layout/site_list.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/open_link.h"
#include "ui/qt/skin_text.h"

namespace {

// Alignment 0 is left and 1 is right; any other value centres.
Qt::Alignment ButtonTextFormat(int align) {
  if (align == 0) return Qt::AlignLeft;
  if (align == 1) return Qt::AlignRight;
  return Qt::AlignHCenter;
}

// An absent flag counts as unset.
bool IsSet(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load();
}

}  // namespace

CCTButton::CCTButton(const ButtonInfo& info, QWidget* owner, std::unique_ptr<SkinImage> image,
                     std::unique_ptr<SkinImage> icons, const SkinImage* backdrop, double scaleX,
                     double scaleY, ButtonEnvironment environment)
    : QAbstractButton(owner),
      id_(info.id),
      type_(info.type),
      fontId_(info.fontId),
      text_(info.text),
      textFormat_(ButtonTextFormat(info.align)),
      stateCount_(std::max(1, info.stateCount)),
      textColor_(info.textColor),
      clickTextColor_(info.clickTextColor),
      overTextColor_(info.overTextColor),
      isPng_(platform::WideToUtf8(info.img).find(".png") != std::string::npos),
      image_(std::move(image)),
      backdrop_(backdrop),
      link_(info.link),
      isPopupLink_(info.popupLink),
      textOffsetX_(static_cast<int>(info.px * scaleX)),
      textOffsetY_(static_cast<int>(info.py * scaleY)),
      icons_(std::move(icons)),
      iconCount_(info.iconCount),
      imageX_(info.x),
      imageY_(info.y),
      environment_(environment) {
  // Buttons never take the keyboard focus: the edit fields keep it while the mouse is used.
  setFocusPolicy(Qt::NoFocus);
  // The button is placed at the unscaled X, Y of the layout; with no image it is 0 wide and 0
  // high.
  setGeometry(info.x, info.y, image_ ? image_->width() : 0, frameHeight());
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A click with no onCommand set does nothing.
    if (onCommand) onCommand(id_);
  });
}

int CCTButton::frameHeight() const {
  if (!image_ || image_->height() <= 0) return 0;
  // stateCount_ is at least 1, so the division holds. A 120-pixel strip of 4 states gives frames
  // of 30.
  return image_->height() / stateCount_;
}

void CCTButton::SetCaption(const std::wstring& text) {
  text_ = text;
  Redraw();
}

void CCTButton::SetIconIndex(int index) {
  iconIndex_ = index;
  Redraw();
}

bool CCTButton::BlockedByUpdate() const {
  return (type_ == button_type::kStart || type_ == button_type::kLocation) &&
         environment_.patchThreadState != nullptr && environment_.patchThreadState->load() != 0;
}

bool CCTButton::UpdateHover(int x, int y) {
  const int before = state_;
  if (BlockedByUpdate()) {
    state_ = button_state::kDisabled;
  } else {
    // A pressed state is kept here; otherwise the mouse decides between hover and normal. The
    // edges are inclusive, so a 100-wide button at x 10 counts x 110 as inside.
    if (state_ != button_state::kPressed) {
      const int width = image_ ? image_->width() : 0;
      const bool inside =
          imageX_ <= x && x <= imageX_ + width && imageY_ <= y && y <= imageY_ + frameHeight();
      state_ = inside ? button_state::kHover : button_state::kNormal;
    }
    // Each later step overrides the earlier ones: first a selected site, then the remember
    // setting, then a set check box or radio decide the pressed look.
    if (state_ != button_state::kHover && state_ != button_state::kPressed) {
      const bool selectedSite =
          environment_.sites != nullptr && environment_.sites->IsSelectedSiteButton(id_);
      state_ = selectedSite ? button_state::kPressed : button_state::kNormal;
    }
    if (type_ == button_type::kRememberCheck) {
      state_ = IsSet(environment_.rememberId) ? button_state::kPressed : button_state::kNormal;
    }
    if ((type_ == button_type::kCheckBox || type_ == button_type::kRadio) && checkedFlag) {
      state_ = button_state::kPressed;
    }
  }
  if (state_ == before) return false;
  Redraw();
  return true;
}

void CCTButton::OnDrawItem(bool selected) {
  if (BlockedByUpdate()) {
    state_ = button_state::kDisabled;
  } else {
    state_ = selected ? button_state::kPressed : button_state::kNormal;
  }
  Redraw();
}

bool CCTButton::OpenLink() const {
  if (link_.empty()) return false;
  // With no main window nothing opens, yet true reports that the button had a link.
  if (MainWindowWidget() == nullptr) return true;
  if (isPopupLink_) return OpenPopupPage(platform::WideToUtf8(link_));
  OpenInBrowser(QUrl(ToQString(link_)));
  return true;
}

// The disabled state uses the normal colour.
QColor CCTButton::CaptionColour() const {
  if (state_ == button_state::kPressed) return ColorFromLayout(clickTextColor_);
  if (state_ == button_state::kHover) return ColorFromLayout(overTextColor_);
  return ColorFromLayout(textColor_);
}

void CCTButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int frame = frameHeight();
  const int width = image_ ? image_->width() : 0;
  // The owner's background at the button's place is drawn first, so the transparent parts of a
  // blended PNG show what lies behind.
  if (backdrop_ != nullptr) {
    const QRect place = geometry();
    DrawImagePart(backdrop_, painter, 0, 0, place.left(), place.top(), place.left() + width,
                  place.top() + frame);
  }
  if (image_) {
    // A state with no frame in the strip draws the top frame. With 3 states, disabled (3) uses row
    // 0.
    const int row = state_ < stateCount_ ? state_ * frame : 0;
    if (isPng_) {
      BlendImagePart(image_.get(), painter, 0, 0, 0, row, width, row + frame);
    } else {
      DrawImagePart(image_.get(), painter, 0, 0, 0, row, width, row + frame);
    }
  }
  // An icon strip replaces the caption. iconIndex_ picks its row, and each row is height /
  // iconCount tall.
  if (icons_ && iconCount_ > 0) {
    const int iconHeight = icons_->height() / iconCount_;
    const int top = iconIndex_ * iconHeight;
    BlendImagePart(icons_.get(), painter, textOffsetX_, textOffsetY_, 0, top, icons_->width(),
                   top + iconHeight);
  } else if (!text_.empty()) {
    // The offsets act as margins on both sides. A width of 100 and an x offset of 10 give x 10 to
    // 89.
    const QRect textRect(QPoint(textOffsetX_, textOffsetY_),
                         QPoint(width - textOffsetX_ - 1, frame - textOffsetY_ - 1));
    DrawSkinText(painter, fontId_, textFormat_, ToQString(text_), textRect, CaptionColour(), false);
  }
}

// The platform asks an owner-drawn button to draw itself whenever its pressed look changes;
// these follow the same moments.
void CCTButton::FollowDownState() {
  // Only a change of the down state redraws, so repeated moves while the button is held cost
  // nothing.
  if (isDown() == drawnDown_) return;
  drawnDown_ = isDown();
  OnDrawItem(drawnDown_);
}

void CCTButton::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  FollowDownState();
}

void CCTButton::mouseReleaseEvent(QMouseEvent* event) {
  // The click may end the program or rebuild the skin: decide the look before passing it on.
  const bool wasDown = drawnDown_;
  drawnDown_ = false;
  if (wasDown) OnDrawItem(false);
  QAbstractButton::mouseReleaseEvent(event);
}

void CCTButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  FollowDownState();
}

std::unique_ptr<CCTButton> CreateButton(const ButtonInfo& info, QWidget* owner,
                                        const SkinImage* backdrop, double scaleX, double scaleY,
                                        const ResourceFiles& files, ButtonEnvironment environment) {
  auto image = CreateSkinImage(files, platform::WideToUtf8(info.img));
  std::unique_ptr<SkinImage> icons;
  // The icon strip is loaded only when an icon count is set, and always as PNG.
  if (info.iconCount != 0) icons = CreatePngSkinImage(files, platform::WideToUtf8(info.icons));
  return std::make_unique<CCTButton>(info, owner, std::move(image), std::move(icons), backdrop,
                                     scaleX, scaleY, environment);
}
