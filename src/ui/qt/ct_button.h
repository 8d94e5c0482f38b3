#pragma once
// CCTButton: an image button of a skinned window, an owner-drawn child widget. Its image is a
// strip of state frames stacked top to bottom (normal, under the mouse, pressed or checked,
// disabled); it draws the piece of its window's background behind it, the frame of its state,
// and its icon or caption. A click reaches the owner as a command carrying the button's ID.

#include <QAbstractButton>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/layout/pg_env_info.h"
#include "ui/qt/skin_image.h"

class ResourceFiles;
struct SiteLists;

// What the state rules read besides the button's own description; any of them may be absent.
struct ButtonEnvironment {
  const std::atomic<int>* patchThreadState = nullptr;  // non-zero while the update runs
  const std::atomic<bool>* rememberId = nullptr;       // the remember-account setting
  const SiteLists* sites = nullptr;                    // which site buttons show as selected
};

namespace button_state {
inline constexpr int kNormal = 0;
inline constexpr int kHover = 1;
inline constexpr int kPressed = 2;  // also: checked
inline constexpr int kDisabled = 3;
}  // namespace button_state

class CCTButton final : public QAbstractButton {
 public:
  // Use CreateButton.
  CCTButton(const ButtonInfo& info, QWidget* owner, std::unique_ptr<SkinImage> image,
            std::unique_ptr<SkinImage> icons, const SkinImage* backdrop, double scaleX,
            double scaleY, ButtonEnvironment environment);

  // Recomputes the state from the mouse at (x, y) in the owner's coordinates and the settings;
  // redraws when it changed. True when the state changed.
  bool UpdateHover(int x, int y);
  // The platform's draw request: `selected` while the mouse holds the button down.
  void OnDrawItem(bool selected);
  void Redraw() { update(); }
  // Opens the button's link; false when it has none.
  bool OpenLink() const;

  int id() const { return id_; }
  int type() const { return type_; }
  int state() const { return state_; }
  int frameHeight() const;
  const std::wstring& link() const { return link_; }
  const std::wstring& caption() const { return text_; }
  // Where the caption or icon starts inside the button: PX, PY times the window's scale.
  QPoint textOffset() const { return {textOffsetX_, textOffsetY_}; }
  void SetCaption(const std::wstring& text);
  void SetIconIndex(int index);

  // Check boxes and radio buttons (TYPE 13, 14) show the pressed frame while set.
  bool checkedFlag = false;
  // Called with the button's ID when the button is clicked.
  std::function<void(int)> onCommand;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool BlockedByUpdate() const;
  void FollowDownState();
  QColor CaptionColour() const;

  int id_;
  int type_;
  int fontId_;
  int state_ = button_state::kNormal;
  std::wstring text_;
  Qt::Alignment textFormat_;
  int stateCount_;
  std::uint32_t textColor_, clickTextColor_, overTextColor_;
  bool isPng_ = false;
  std::unique_ptr<SkinImage> image_;
  const SkinImage* backdrop_;
  std::wstring link_;
  bool isPopupLink_;
  int textOffsetX_, textOffsetY_;
  std::unique_ptr<SkinImage> icons_;
  int iconCount_;
  int iconIndex_ = 0;
  int imageX_, imageY_;
  ButtonEnvironment environment_;
  bool drawnDown_ = false;
};

// CreateButton: the button of `info` on `owner`, with `backdrop` (the owner's background) behind
// it and the caption offsets PX × scaleX, PY × scaleY. A button whose image does not load is
// still made, without a picture; an icon strip that does not load is dropped.
std::unique_ptr<CCTButton> CreateButton(const ButtonInfo& info, QWidget* owner,
                                        const SkinImage* backdrop, double scaleX, double scaleY,
                                        const ResourceFiles& files, ButtonEnvironment environment);
