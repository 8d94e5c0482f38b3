#include "app/window/skin_message_box.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "common/ui_host.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_image.h"
#include "ui/qt/skin_text.h"

namespace {

// The location window's background, 439 x 228: a 40-pixel title band with its rule in the top
// 44 rows, its panels down to row 124, and below them only the plain ground and, in the bottom
// 24 rows, the rounded corners. The box takes the title band and the corners as they are and
// stretches the plain ground between them.
constexpr int kDefaultWidth = 439;
constexpr int kTitleHeight = 40;
constexpr int kTopSlice = 44;
constexpr int kGroundTop = 124;
constexpr int kBottomSlice = 24;
constexpr int kMargin = 20;
constexpr int kIconSize = 32;
constexpr int kButtonGap = 12;
constexpr int kMinimumHeight = 150;

// The skin's colours (layout values are 0x00BBGGRR, these 0xRRGGBB): the location window's title
// and texts, its OK button's caption, and the panels, lines and accents of its pictures.
constexpr QRgb kCaptionColour = 0xFFFFFF;
constexpr QRgb kTextColour = 0xB1B1B1;
constexpr QRgb kButtonTextColour = 0x241000;
constexpr QRgb kPanelColour = 0x0F131B;
constexpr QRgb kTitleBandColour = 0x1D2331;
constexpr QRgb kLineColour = 0x3A4356;
constexpr QRgb kAccentColour = 0xFF9900;
constexpr QRgb kAccentDeepColour = 0xE06A00;
constexpr QRgb kErrorColour = 0xC8323C;

// The main layout's fonts once it has installed them (0 text, 1 title, 4 button captions);
// before that, the application's font at a size near theirs.
QFont BoxFont(int layoutFontId, int pixelSize, bool bold) {
  if (auto font = LayoutFont(layoutFontId)) return *font;
  QFont font;
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QColor Colour(QRgb rgb) {
  return QColor::fromRgb(rgb);
}

class SkinBoxButton final : public QPushButton {
 public:
  SkinBoxButton(const QString& caption, std::shared_ptr<SkinImage> art, QWidget* parent)
      : QPushButton(caption, parent), art_(std::move(art)) {
    setAutoDefault(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(art_ ? QSize(art_->width(), art_->height() / 4) : QSize(110, 32));
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture's frames: normal, under the mouse, pressed; the keyboard's focus shows as
    // under the mouse, with a ring.
    const int frame = isDown() ? 2 : (underMouse() || hasFocus() ? 1 : 0);
    if (art_) {
      const int top = frame * height();
      BlendImagePart(art_.get(), painter, 0, 0, 0, top, width(), top + height());
    } else {
      const QColor fill = frame == 2 ? Colour(kAccentDeepColour)
                                     : Colour(kAccentColour).lighter(frame == 1 ? 115 : 100);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    if (hasFocus()) {
      painter.setPen(QPen(QColor(255, 255, 255, 170), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 4, 4);
    }
    painter.setFont(BoxFont(4, 13, true));
    painter.setPen(Colour(kButtonTextColour));
    painter.drawText(rect().translated(0, isDown() ? 1 : 0), Qt::AlignCenter, text());
  }

 private:
  std::shared_ptr<SkinImage> art_;
};

// The location window's background at `size` (the colour key transparent), or the same look in
// the skin's colours without a picture.
QImage MakeBackdrop(const SkinImage* art, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  const int w = size.width();
  const int h = size.height();
  if (art != nullptr && art->height() > kGroundTop + kBottomSlice) {
    const QImage& source = art->keyed();
    const int sw = source.width();
    const int sh = source.height();
    painter.drawImage(QRect(0, 0, w, kTopSlice), source, QRect(0, 0, sw, kTopSlice));
    painter.drawImage(QRect(0, kTopSlice, w, h - kTopSlice - kBottomSlice), source,
                      QRect(0, kGroundTop, sw, sh - kGroundTop - kBottomSlice));
    painter.drawImage(QRect(0, h - kBottomSlice, w, kBottomSlice), source,
                      QRect(0, sh - kBottomSlice, sw, kBottomSlice));
    return out;
  }
  painter.fillRect(QRect(0, 0, w, h), Colour(kPanelColour));
  painter.fillRect(QRect(0, 0, w, kTitleHeight), Colour(kTitleBandColour));
  painter.fillRect(QRect(0, kTitleHeight - 1, w, 2), Colour(kAccentColour));
  painter.setPen(Colour(kLineColour));
  painter.drawRect(QRect(0, 0, w - 1, h - 1));
  return out;
}

// The box's icon: a disc in the skin's colours with the mark of the platform's icon.
void DrawIcon(QPainter& painter, unsigned style, const QRect& place) {
  const unsigned icon = style & 0xF0;
  if (icon == 0) return;
  const bool error = icon == mb::kIconError;
  const QString mark = icon == mb::kIconQuestion      ? QStringLiteral("?")
                       : icon == mb::kIconInformation ? QStringLiteral("i")
                                                      : QStringLiteral("!");
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Colour(error ? kErrorColour : kAccentColour));
  painter.drawEllipse(place);
  QFont font = BoxFont(1, 20, true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Colour(error ? kCaptionColour : kButtonTextColour));
  painter.drawText(place, Qt::AlignCenter, mark);
  painter.restore();
}

}  // namespace

SkinMessageBox::SkinMessageBox(const std::wstring& text, const std::wstring& caption,
                               unsigned style, QWidget* owner, const ResourceFiles* files)
    : QDialog(owner),
      text_(ToQString(text)),
      caption_(ToQString(caption)),
      style_(style),
      answer_(DeclinedAnswer(style)) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(caption_);
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (files != nullptr) {
    background_ = CreatePngSkinImage(*files, kBoxBackgroundImage);
    buttonImage_ = CreatePngSkinImage(*files, kBoxButtonImage);
  }
  switch (style & 0x0F) {
    case mb::kOkCancel:
      AddButton(QStringLiteral("OK"), mb::kAnswerOk, Qt::Key_unknown);
      AddButton(QStringLiteral("Cancel"), mb::kAnswerCancel, Qt::Key_unknown);
      break;
    case mb::kYesNo:
      AddButton(QStringLiteral("Yes"), mb::kAnswerYes, Qt::Key_Y);
      AddButton(QStringLiteral("No"), mb::kAnswerNo, Qt::Key_N);
      break;
    default:
      AddButton(QStringLiteral("OK"), mb::kAnswerOk, Qt::Key_unknown);
      break;
  }
  buttons_.front()->setDefault(true);
  buttons_.front()->setFocus();
  Layout();
}

SkinMessageBox::~SkinMessageBox() = default;

void SkinMessageBox::AddButton(const QString& caption, int answer, Qt::Key key) {
  auto* button = new SkinBoxButton(caption, buttonImage_, this);
  connect(button, &QPushButton::clicked, this, [this, answer] { Finish(answer); });
  buttons_.push_back(button);
  buttonKeys_.push_back(key);
}

void SkinMessageBox::Layout() {
  const int width = background_ && background_->width() >= 300 && background_->width() <= 700
                        ? background_->width()
                        : kDefaultWidth;
  const bool icon = (style_ & 0xF0) != 0;
  const int textLeft = kMargin + (icon ? kIconSize + 14 : 0);
  const int textWidth = width - textLeft - kMargin;
  const QFontMetrics metrics(BoxFont(0, 13, false));
  const int textHeight =
      metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text_).height();
  const int bodyHeight = std::max(textHeight, icon ? kIconSize : 0);
  const int buttonHeight = buttons_.front()->height();
  const int height = std::max(
      kMinimumHeight, kTitleHeight + kMargin + bodyHeight + kMargin + buttonHeight + kMargin);
  setFixedSize(width, height);
  textRect_ = QRect(textLeft, kTitleHeight + kMargin, textWidth, bodyHeight);

  int rowWidth = -kButtonGap;
  for (const QPushButton* button : buttons_) rowWidth += button->width() + kButtonGap;
  int x = (width - rowWidth) / 2;
  for (QPushButton* button : buttons_) {
    button->move(x, height - kMargin - buttonHeight);
    x += button->width() + kButtonGap;
  }
  backdrop_ = MakeBackdrop(background_.get(), size());
  setMask(QRegion(QBitmap::fromImage(backdrop_.createAlphaMask())));
}

void SkinMessageBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, backdrop_);
  painter.setFont(BoxFont(1, 15, true));
  painter.setPen(Colour(kCaptionColour));
  painter.drawText(QRect(0, 0, width(), kTitleHeight), Qt::AlignCenter, caption_);
  DrawIcon(painter, style_,
           QRect(kMargin, textRect_.center().y() - kIconSize / 2, kIconSize, kIconSize));
  painter.setFont(BoxFont(0, 13, false));
  painter.setPen(Colour(kTextColour));
  painter.drawText(textRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

void SkinMessageBox::keyPressEvent(QKeyEvent* event) {
  // As the platform's box does: a button's letter presses it without Alt.
  if ((event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) == 0) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttonKeys_[i] != Qt::Key_unknown && event->key() == buttonKeys_[i]) {
        buttons_[i]->click();
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);  // Escape: reject(); Enter: the default button
}

void SkinMessageBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnOwner();
}

void SkinMessageBox::CentreOnOwner() {
  // Only a window on the screen is an anchor: the main window is still hidden (at 0,0, a few
  // pixels wide) when the start-up's boxes appear, and centring on it put them off the screen.
  QWidget* anchor = parentWidget();
  if (anchor == nullptr || !anchor->isVisible()) anchor = MainWindowWidget();
  if (anchor != nullptr && !anchor->isVisible()) anchor = nullptr;
  QRect area;
  if (anchor != nullptr) {
    area = anchor->frameGeometry();
  } else if (QScreen* display = screen()) {
    area = display->availableGeometry();
  }
  if (area.isEmpty()) return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void SkinMessageBox::reject() {
  Finish(DeclinedAnswer(style_));
}

void SkinMessageBox::Finish(int answer) {
  answer_ = answer;
  done(answer);
}

int DeclinedAnswer(unsigned style) {
  constexpr unsigned kButtonMask = 0x0F;
  switch (style & kButtonMask) {
    case mb::kOkCancel:
      return mb::kAnswerCancel;
    case mb::kYesNo:
      return mb::kAnswerNo;
    default:
      return mb::kAnswerOk;
  }
}

int RunSkinMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                      QWidget* owner, const ResourceFiles* files) {
  SkinMessageBox box(text, caption, style, owner, files);
  box.exec();
  return box.answer();
}
