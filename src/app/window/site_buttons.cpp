#include "app/window/site_buttons.h"

#include <functional>
#include <limits>

#include "ui/layout/site_list.h"

namespace {

constexpr int kNowhere = std::numeric_limits<int>::min();

// The state rules keep a pressed button pressed until the platform asks the button to draw
// itself afresh. After a page change each site button of the list is drawn afresh, so that the
// pressed look moves with the selected site (and leaves the page when the site does).
void ShowNewPage(const std::vector<CCTButton*>& siteButtons) {
  for (CCTButton* button : siteButtons) {
    button->OnDrawItem(false);
    button->UpdateHover(kNowhere, kNowhere);
  }
}

CCTButton* AddButton(std::vector<std::unique_ptr<CCTButton>>& buttons, const ButtonInfo& info,
                     QWidget& owner, const SkinImage* backdrop, const ResourceFiles& files,
                     ButtonEnvironment environment, std::function<void()> onClick) {
  auto button = CreateButton(info, &owner, backdrop, 1.0, 1.0, files, environment);
  button->onCommand = [onClick = std::move(onClick)](int /*id*/) {
    if (onClick) onClick();
  };
  // As for the layout's buttons: the selected site shows pressed before the mouse moves.
  button->UpdateHover(kNowhere, kNowhere);
  button->show();
  buttons.push_back(std::move(button));
  return buttons.back().get();
}

}  // namespace

std::vector<std::unique_ptr<CCTButton>> CreateSiteListButtons(SiteLists& lists, QWidget& owner,
                                                              const SkinImage* backdrop,
                                                              const ResourceFiles& files,
                                                              ButtonEnvironment environment) {
  std::vector<std::unique_ptr<CCTButton>> buttons;
  for (CSiteList& list : lists.lists) {
    // The page buttons below are destroyed with these, in the same vector.
    std::vector<CCTButton*> siteButtons;
    for (const auto& [id, info] : list.buttons) {
      siteButtons.push_back(AddButton(buttons, info, owner, backdrop, files, environment, nullptr));
    }
    if (list.previousButton) {
      AddButton(buttons, *list.previousButton, owner, backdrop, files, environment,
                [&list, siteButtons] {
                  list.PreviousPage();
                  ShowNewPage(siteButtons);
                });
    }
    if (list.nextButton) {
      AddButton(buttons, *list.nextButton, owner, backdrop, files, environment,
                [&list, siteButtons] {
                  list.NextPage();
                  ShowNewPage(siteButtons);
                });
    }
  }
  return buttons;
}
