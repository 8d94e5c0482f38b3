#pragma once
// SkinMessageBox: the program's message box in the skin's look, in place of the desktop's. It
// takes the location window's background and its OK button's picture from the resource archive
// (and is drawn in the same colours without them), the skin's fonts once the main layout has
// installed them, and keeps the texts, buttons and answers of the platform's box: OK, OK and
// Cancel, or Yes and No, answered with mb::kAnswer*.
//
// Keyboard: Enter presses the button that has the focus (at first the left one: OK or Yes), Tab
// and the arrow keys move the focus, Space presses too, Y and N press Yes and No, and Escape or
// the window manager's close give the box's negative answer (Cancel, No, or OK for a box that
// only informs). The box is centred on the main window, or on the screen while there is none.

#include <QDialog>
#include <QPushButton>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ResourceFiles;
class SkinImage;

// The pictures the box borrows from the skin, when the archive has them.
inline constexpr std::string_view kBoxBackgroundImage = "bg_sea_pop01.png";
inline constexpr std::string_view kBoxButtonImage = "bt_server_ok.png";

class SkinMessageBox final : public QDialog {
 public:
  // `files` may be null: without an archive the box is drawn without the skin's pictures.
  SkinMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                 QWidget* owner, const ResourceFiles* files);
  ~SkinMessageBox() override;

  // The buttons, left to right.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  const QString& text() const { return text_; }

  // The answer the box ended with; its negative answer while it has not ended.
  int answer() const { return answer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Escape and the window manager's close: the negative answer.
  void reject() override;

 private:
  void AddButton(const QString& caption, int answer, Qt::Key key);
  void Layout();
  void CentreOnOwner();
  void Finish(int answer);

  QString text_;
  QString caption_;
  unsigned style_;
  int answer_;
  std::unique_ptr<SkinImage> background_;
  std::shared_ptr<SkinImage> buttonImage_;
  std::vector<QPushButton*> buttons_;
  std::vector<Qt::Key> buttonKeys_;
  QImage backdrop_;  // the background at the box's size
  QRect textRect_;
};

// Shows the box modally and returns its answer.
int RunSkinMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                      QWidget* owner, const ResourceFiles* files);

// The negative answer of a box of `style`: what closing it without a button answers.
int DeclinedAnswer(unsigned style);
