#pragma once
// SkinEdit: the account or password field of the main window, a line edit with the skin's look:
// a frame strip of 4 frames (frame 2 while focused, frame 0 otherwise) on black, and a grey hint
// ("ID" or "Password", from the message table) while the field is empty and unfocused.
// Reached by Tab, a field selects nothing and puts its cursor at the end of its text.

#include <QLineEdit>
#include <functional>
#include <string>

#include "ui/layout/pg_env_info.h"

class SkinImage;

// The longest text a field can hand out: the platform read it into 260 characters with the
// terminator.
inline constexpr int kMaxEditText = 259;

class SkinEdit final : public QLineEdit {
 public:
  // Use CreateEdit.
  SkinEdit(QWidget* owner, const EditInfo& info, const SkinImage* frame);

  // The text, or an empty string when the field holds more than LIMIT_LEN characters.
  std::wstring GetText() const;
  void SetText(const std::wstring& text);

  int id() const { return info_.id; }
  int type() const { return info_.type; }
  bool hintShown() const { return hintShown_; }
  bool hasFocusFlag() const { return focused_; }

  // Enter in the password field (TYPE 1).
  std::function<void()> onEnter;
  // Tab: the owner moves the focus to the next field.
  std::function<void(SkinEdit&)> onTab;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  EditInfo info_;
  const SkinImage* frame_;
  bool hintShown_ = true;
  bool focused_ = false;
};

std::unique_ptr<SkinEdit> CreateEdit(QWidget* owner, const EditInfo& info, const SkinImage* frame);
