/*
 * Builds a skinned secondary window from a layout file and passes painting and input to what it
 * built. LoadLayout parses the layout, makes the background image and then the buttons and statics
 * on `hwnd`. Each button is wired to OnCommand and handed a raw pointer to the background image.
 * Paint draws the images and statics itself, while OnDrawItem and OnMouseMove forward to the
 * matching buttons. The destructor empties buttonList before imageList, so no button outlives the
 * background image it points at.
 */
#include "app/window/base_window.h"

#include <QPainter>

#include "app/window/window.h"
#include "platform/text_codec.h"
#include "ui/layout/pg_env_info_parser.h"
#include "ui/layout/site_list.h"
#include "ui/qt/main_window_pointer.h"
#include "ui/qt/skin_text.h"
#include "ui/skin_font.h"

namespace {
constexpr double kDefaultFontSize = 11.5;
}

CBaseWindow::CBaseWindow(const ResourceFiles& files, UiHost& host) : files_(files), host_(host) {}

CBaseWindow::~CBaseWindow() {
  buttonList.clear();
  staticList.clear();
  childList.clear();
  imageList.clear();
}

bool CBaseWindow::LoadLayout(std::string_view fileName, std::string_view region) {
  // The window must exist first: buttons are parented to it, and returning here leaves every list
  // untouched.
  if (hwnd == nullptr) return false;
  PgEnvInfo env;
  PgEnvInfoParser parser(files_, host_, ProcessSiteLists());
  if (!parser.ParseFromPack(fileName, env, region)) return false;
  auto background = CreateSkinImage(files_, platform::WideToUtf8(env.mainBgImage));
  // The raw pointer is taken before the move, so buttons can point at the image that imageList
  // then owns; it is null when the image cannot be made.
  const SkinImage* backdrop = background.get();
  if (background) imageList.push_back(std::move(background));
  for (const auto& [id, info] : env.buttons) {
    auto button = CreateButton(info, hwnd, backdrop, scaleX, scaleY, files_, ButtonEnvironment{});
    button->onCommand = [this](int buttonId) { OnCommand(buttonId); };
    button->show();
    buttonList.push_back(std::move(button));
  }
  for (const StaticInfo& info : env.statics) staticList.push_back(CreateStaticText(info));
  hwnd->repaint();
  return true;
}

void CBaseWindow::Paint(QPainter& painter) {
  painter.setFont(
      SkinQFont(CreateSkinFont(false, kFallbackFontFace, kDefaultFontSize, false, false)));
  for (const auto& image : imageList) DrawBitmap(painter, *image);
  for (const CStaticText& text : staticList) text.Draw(painter);
}

void CBaseWindow::OnDrawItem(int controlId, bool selected) {
  for (const auto& button : buttonList) {
    if (button->id() == controlId) button->OnDrawItem(selected);
  }
}

void CBaseWindow::OnMouseMove(int x, int y) {
  const CCTButton* hovered = nullptr;
  for (const auto& button : buttonList) {
    button->UpdateHover(x, y);
    // When several buttons report hover, the last one in list order decides the link flag.
    if (button->state() == button_state::kHover) hovered = button.get();
  }
  hoverLink_ = hovered != nullptr && !hovered->link().empty();
  // The flag reaches only a main window that is a Window; otherwise it is kept in hoverLink_
  // alone.
  if (auto* main = dynamic_cast<Window*>(MainWindowWidget())) main->SetHoverLink(hoverLink_);
}

CCTButton* CBaseWindow::FindButton(int id) const {
  for (const auto& button : buttonList) {
    if (button->id() == id) return button.get();
  }
  return nullptr;
}
