#pragma once
// The main window's skin as the layout builds it: images, buttons, edit fields and the texts the
// window paints. Built before the window is first shown, rebuilt whole after a language change.

#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "app/window/browser_frame.h"
#include "ui/layout/pg_env_info.h"
#include "ui/qt/ct_button.h"
#include "ui/qt/skin_edit.h"
#include "ui/qt/skin_image.h"

class CPatchProcess;
class ResourceFiles;
class QWidget;

inline constexpr std::string_view kMainLayoutFile = "environment_sg.xml";
inline constexpr std::string_view kTimeLeftStaticId = "lefttime";

// Members are destroyed bottom-up: controls before the images they draw.
struct MainSkin {
  PgEnvInfo env;
  std::unique_ptr<SkinImage> background;                 // image 0: its size is the window's
  std::unique_ptr<SkinImage> progress1;                  // image 3, drawn at PROGRASS1's PX, PY
  std::unique_ptr<SkinImage> progress2;                  // image 4
  std::vector<std::unique_ptr<PgAXPlay>> browsers;       // one per BROWSER that could be made
  std::map<int, std::unique_ptr<SkinImage>> editFrames;  // by edit ID
  std::map<int, std::unique_ptr<CCTButton>> buttons;     // by ID; TYPE 4 is never made
  std::vector<std::unique_ptr<CCTButton>> siteButtons;   // of the site lists, in list order
  std::map<int, std::unique_ptr<SkinEdit>> edits;        // by ID
  std::vector<StaticInfo> statics;  // the texts as shown (multi-line breaks made)
  bool newsFramesPending = false;   // built, but the BROWSER frames not yet opened

  // Empties the skin, controls first.
  void Release();

  CCTButton* FindButton(int id) const;
  SkinEdit* FindEdit(int id) const;
  // The ID of the first start button (TYPE 1) in ID order, or 0.
  int FindStartButtonId() const;
  StaticInfo* FindStatic(std::string_view id);
};

// Builds the skin of `layout` on `owner` for the current language: fonts, images, buttons
// (their commands go to `onCommand`), the buttons of the process's site lists (which act on
// their lists themselves), edit fields with the remembered account name, the
// Remember-ID setting, the language button's icon and the location button's caption. False,
// with nothing built, when the layout cannot be read. The news frames are left pending.
bool BuildMainSkin(MainSkin& skin, QWidget& owner, CPatchProcess& app, const ResourceFiles& files,
                   const std::function<void(int)>& onCommand);

// Opens the skin's pending news frames (BROWSER). Apart from the skin because starting the web
// engine takes longer than everything else the window needs for its first frame.
void OpenNewsFrames(MainSkin& skin, QWidget& owner, CPatchProcess& app, const ResourceFiles& files);

// Paints one frame of the main window into `target` (made the background's size): background,
// status line, both progress bars, version, statics. False when the frame is abandoned: without
// the background nothing is painted, without either progress image nothing is shown.
bool PaintMainFrame(QImage& target, const MainSkin& skin, const CPatchProcess& app);
