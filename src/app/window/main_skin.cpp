#include "app/window/main_skin.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/patch_process.h"
#include "app/window/site_buttons.h"
#include "app/window/web_view.h"
#include "common/messages/languages.h"
#include "config/connection_state.h"
#include "config/user_info.h"
#include "platform/text_codec.h"
#include "ui/layout/pg_env_info_parser.h"
#include "ui/layout/site_list.h"
#include "ui/qt/progress_bar.h"
#include "ui/qt/skin_text.h"
#include "ui/qt/static_text.h"

namespace {

std::unique_ptr<SkinImage> LoadPlaced(const ResourceFiles& files, const std::wstring& name, int x,
                                      int y) {
  auto image = CreateSkinImage(files, platform::WideToUtf8(name));
  if (image) image->SetPosition(x, y);
  return image;
}

ButtonEnvironment MainButtonEnvironment(const CPatchProcess& app) {
  return {&app.patchThreadState, &app.rememberId, &ProcessSiteLists()};
}

void BuildButtons(MainSkin& skin, QWidget& owner, CPatchProcess& app, const ResourceFiles& files,
                  const std::function<void(int)>& onCommand) {
  const ButtonEnvironment environment = MainButtonEnvironment(app);
  for (const auto& [id, info] : skin.env.buttons) {
    if (info.type == button_type::kNotCreated) continue;
    auto button = CreateButton(info, &owner, skin.background.get(), 1.0, 1.0, files, environment);
    button->onCommand = onCommand;
    // The rules that do not depend on the mouse (update running, Remember-ID) hold at once,
    // also while a message box keeps the hover states from being updated.
    button->UpdateHover(std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
    button->show();
    skin.buttons[id] = std::move(button);
  }
}

int LanguageIcon(const PgEnvInfo& env, int languageIndex) {
  for (const LanguageImageInfo& entry : env.lnImages) {
    if (entry.language == languageIndex) return entry.icon;
  }
  return 0;
}

QRect TextRect(const TextLineInfo& line, int defaultWidth, int defaultHeight) {
  return QRect(line.x, line.y, line.w < 1 ? defaultWidth : line.w,
               line.h < 1 ? defaultHeight : line.h);
}

// Where a one-line static's text begins as it is drawn in its rectangle (64-bit: a layout's
// coordinates may be anything an int holds).
std::int64_t TextLeft(const StaticInfo& text, const QFont& fallback) {
  const std::int64_t width = QFontMetrics(LayoutFont(text.fontId).value_or(fallback))
                                 .horizontalAdvance(ToQString(text.text));
  const Qt::Alignment alignment = AlignmentFromTextBits(text.align);
  if (alignment == Qt::AlignRight) return std::int64_t{text.x} + text.w - width;
  if (alignment == Qt::AlignHCenter) return std::int64_t{text.x} + (text.w - width) / 2;
  return text.x;
}

// The status line's rectangle, ended before the first static text drawn on its row to its right:
// the layout puts "Time left", right-aligned, in a rectangle that overlaps the line's, and a long
// status must not run into it.
QRect StatusLineRect(const MainSkin& skin, const QFont& fallback) {
  constexpr int kGap = 8;
  QRect line = TextRect(skin.env.msg, 436, 66);
  for (const StaticInfo& text : skin.statics) {
    const QRect rect(text.x, text.y, text.w, text.h);
    if (text.text.empty() || text.multiline != 0 || rect.bottom() < line.top() ||
        rect.top() > line.bottom()) {
      continue;
    }
    const std::int64_t left = TextLeft(text, fallback);
    if (left > line.left() && left <= std::int64_t{line.right()} + kGap) {
      line.setRight(static_cast<int>(left - kGap));
    }
  }
  return line;
}

// The status, cut short with an ellipsis where it would leave its rectangle.
QString ElidedStatus(const MainSkin& skin, const std::wstring& status, const QRect& line,
                     const QFont& fallback) {
  const QFontMetrics metrics(LayoutFont(skin.env.msg.fontId).value_or(fallback));
  return metrics.elidedText(ToQString(status), Qt::ElideRight, std::max(0, line.width()));
}

}  // namespace

void MainSkin::Release() {
  statics.clear();
  edits.clear();
  siteButtons.clear();
  buttons.clear();
  browsers.clear();
  editFrames.clear();
  progress2.reset();
  progress1.reset();
  background.reset();
  env = PgEnvInfo{};
}

CCTButton* MainSkin::FindButton(int id) const {
  const auto it = buttons.find(id);
  return it == buttons.end() ? nullptr : it->second.get();
}

SkinEdit* MainSkin::FindEdit(int id) const {
  const auto it = edits.find(id);
  return it == edits.end() ? nullptr : it->second.get();
}

int MainSkin::FindStartButtonId() const {
  for (const auto& [id, button] : buttons) {
    if (button->type() == button_type::kStart) return id;
  }
  return 0;
}

StaticInfo* MainSkin::FindStatic(std::string_view id) {
  for (StaticInfo& text : statics) {
    if (text.id == id) return &text;
  }
  return nullptr;
}

bool BuildMainSkin(MainSkin& skin, QWidget& owner, CPatchProcess& app, const ResourceFiles& files,
                   const std::function<void(int)>& onCommand) {
  PgEnvInfoParser parser(files, app.host(), ProcessSiteLists());
  if (!parser.ParseFromPack(kMainLayoutFile, skin.env, ShortCode(app.languageIndex))) {
    skin.Release();
    return false;
  }
  SetFontTable(skin.env.fonts);
  InstallFontFiles(LoadFontFiles(files, skin.env.fontFiles));
  skin.background = CreateSkinImage(files, platform::WideToUtf8(skin.env.mainBgImage));
  const ProgressInfo& bar1 = skin.env.progress1;
  const ProgressInfo& bar2 = skin.env.progress2;
  skin.progress1 = LoadPlaced(files, bar1.img, bar1.px, bar1.py);
  skin.progress2 = LoadPlaced(files, bar2.img, bar2.px, bar2.py);
  skin.newsFramesPending = true;
  BuildButtons(skin, owner, app, files, onCommand);
  skin.siteButtons = CreateSiteListButtons(ProcessSiteLists(), owner, skin.background.get(), files,
                                           MainButtonEnvironment(app));
  const UserInfo user = ReadUserInfo();
  for (const auto& [id, info] : skin.env.edits) {
    skin.editFrames[id] = CreateSkinImage(files, platform::WideToUtf8(info.img));
  }
  for (const auto& [id, info] : skin.env.edits) {
    auto edit = CreateEdit(&owner, info, skin.editFrames[id].get());
    if (info.type == 0) edit->SetText(user.name);
    edit->show();
    skin.edits[id] = std::move(edit);
  }
  app.rememberId = user.rememberMe;
  const ServerEntry* server = SelectServer(app.connection.checkServers, app.selectedServerIndex);
  for (const auto& [id, button] : skin.buttons) {
    if (button->type() == button_type::kOption) {
      button->SetIconIndex(LanguageIcon(skin.env, app.languageIndex));
    }
    if (button->type() == button_type::kLocation) {
      button->SetCaption(server != nullptr ? server->name : L"");
    }
  }
  for (StaticInfo text : skin.env.statics) {
    if (text.multiline != 0) text.text = ExpandLineBreaks(text.text);
    skin.statics.push_back(std::move(text));
  }
  return true;
}

void OpenNewsFrames(MainSkin& skin, QWidget& owner, CPatchProcess& app,
                    const ResourceFiles& files) {
  if (!skin.newsFramesPending) return;
  skin.newsFramesPending = false;
  // A news page that cannot be loaded gives way to a text in the status line's font and colour.
  const PlaceholderLook newsLook{skin.env.msg.fontId, ColorFromLayout(skin.env.msg.textColor)};
  for (const BrowserInfo& frame : skin.env.browsers) {
    OpenBrowserFrame(&owner, files, app.host(), skin.browsers, platform::WideToUtf8(frame.link),
                     frame.x, frame.y, frame.w, frame.h, newsLook);
  }
  // Also when no engine was started (a skin without news frames, an engine that cannot be
  // loaded): what was set for its start must not reach the game or the browser started later.
  RestoreAfterEngineStart();
}

bool PaintMainFrame(QImage& target, const MainSkin& skin, const CPatchProcess& app) {
  if (!skin.background) return false;
  const QSize size(skin.background->width(), skin.background->height());
  if (target.size() != size) target = QImage(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  constexpr double kNoFontSize = 12;
  painter.setFont(LayoutFont(0).value_or(
      SkinQFont(CreateSkinFont(false, kFallbackFontFace, kNoFontSize, false, false))));
  // The background covers the whole frame: copied, it replaces the last frame at the cost of a
  // copy, and its colour key leaves holes that the window's shape cuts out anyway.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  DrawBitmap(painter, *skin.background);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!skin.progress1 || !skin.progress2) return false;
  const PgEnvInfo& env = skin.env;
  const QRect statusLine = StatusLineRect(skin, painter.font());
  DrawSkinText(painter, env.msg.fontId, Qt::AlignLeft,
               ElidedStatus(skin, app.StatusText(), statusLine, painter.font()), statusLine,
               ColorFromLayout(env.msg.textColor), false);
  DrawProgress(*skin.progress1, painter, env.progress1, app.totalFraction);
  DrawProgress(*skin.progress2, painter, env.progress2, app.stepFraction);
  DrawSkinText(painter, env.version.fontId, Qt::AlignLeft, ToQString(app.versionText()),
               TextRect(env.version, 400, 17), ColorFromLayout(env.version.textColor), false);
  for (const StaticInfo& text : skin.statics) {
    DrawSkinText(painter, text.fontId, AlignmentFromTextBits(text.align), ToQString(text.text),
                 QRect(text.x, text.y, text.w, text.h), ColorFromLayout(text.textColor),
                 text.multiline != 0);
  }
  return true;
}
