#pragma once
// The buttons of the layout's site lists (SITECONTROL1 and SITECONTROL2) on the main window.
// Each list's site buttons, previous-page and next-page buttons are skinned buttons made from
// what the list read: ID, TYPE, STATE_CNT and IMG, every other property at its default (so each
// sits at the window's top-left corner). A site button changes nothing when clicked: the list's
// selected site only makes the button that shows it draw pressed. The page buttons move their
// own list by one site. None of these clicks reaches the main window's button actions, so an
// ID that a layout button also uses does not run that button's action.

#include <memory>
#include <vector>

#include "ui/qt/ct_button.h"

class QWidget;
class ResourceFiles;
class SkinImage;
struct SiteLists;

// The buttons of both lists of `lists` on `owner`, with `backdrop` behind them, shown. `lists`
// must outlive the buttons.
std::vector<std::unique_ptr<CCTButton>> CreateSiteListButtons(SiteLists& lists, QWidget& owner,
                                                              const SkinImage* backdrop,
                                                              const ResourceFiles& files,
                                                              ButtonEnvironment environment);
