#include "ui/qt/skin_edit.h"

#include <QKeyEvent>
#include <QPainter>

#include "common/messages/message_table.h"
#include "ui/qt/skin_image.h"
#include "ui/qt/skin_text.h"

namespace {

constexpr int kFrameCount = 4;
constexpr int kFocusedFrame = 2;
constexpr int kHintMessageAccount = 54;
constexpr int kHintMessagePassword = 55;
const QColor kHintColour(0xAA, 0xAA, 0xAA);

// The platform's default limit of an edit control, which a LIMIT_LEN of 0 leaves in place.
constexpr int kUnlimitedLength = 32767;

}  // namespace

SkinEdit::SkinEdit(QWidget* owner, const EditInfo& info, const SkinImage* frame)
    : QLineEdit(owner), info_(info), frame_(frame) {
  setGeometry(info.x, info.y, info.w, info.h);
  setFrame(false);
  if (info.type != 0) setEchoMode(QLineEdit::Password);
  setMaxLength(info.limitLen > 0 ? info.limitLen : kUnlimitedLength);
  if (const auto font = LayoutFont(info.fontId)) setFont(*font);
  QPalette colours = palette();
  colours.setColor(QPalette::Text, ColorFromLayout(info.textColor));
  colours.setColor(QPalette::Highlight, ColorFromLayout(info.textColor));
  colours.setColor(QPalette::HighlightedText, ColorFromLayout(info.bgColor));
  colours.setBrush(QPalette::Base, Qt::transparent);
  setPalette(colours);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

std::wstring SkinEdit::GetText() const {
  const std::wstring current = text().toStdWString();
  if (current.empty() || static_cast<int>(current.size()) > info_.limitLen) return L"";
  return current;
}

void SkinEdit::SetText(const std::wstring& text) {
  setText(ToQString(text));
  hintShown_ = text.empty() && !focused_;
  update();
}

bool SkinEdit::event(QEvent* event) {
  // Tab is taken before Qt's focus chain sees it: the fields cycle among themselves.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      if (onTab) onTab(*this);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void SkinEdit::focusInEvent(QFocusEvent* event) {
  if (hintShown_) {
    clear();
    hintShown_ = false;
  }
  update();
  focused_ = true;
  QLineEdit::focusInEvent(event);
  // Qt selects the whole text of a field reached by Tab, so that typing would replace a
  // remembered account name; the fields take the focus as the platform's plain focus change
  // does, with no selection, and the cursor goes to the end so that typing adds to the text.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
    end(false);
  }
}

void SkinEdit::focusOutEvent(QFocusEvent* event) {
  if (text().isEmpty()) hintShown_ = true;
  update();
  focused_ = false;
  QLineEdit::focusOutEvent(event);
}

void SkinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (info_.type == 1 && onEnter) onEnter();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SkinEdit::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_ != nullptr) {
      const int frameHeight = frame_->height() / kFrameCount;
      const int top = (focused_ ? kFocusedFrame : 0) * frameHeight;
      BlendImagePart(frame_, painter, 0, 0, 0, top, frame_->width(), top + frameHeight);
    }
    if (hintShown_) {
      painter.setPen(kHintColour);
      const int message = info_.type == 0 ? kHintMessageAccount : kHintMessagePassword;
      painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       ToQString(GetMessageText(message)));
      return;
    }
  }
  QLineEdit::paintEvent(event);
}

std::unique_ptr<SkinEdit> CreateEdit(QWidget* owner, const EditInfo& info, const SkinImage* frame) {
  return std::make_unique<SkinEdit>(owner, info, frame);
}
