/*
 * Reads a site-list element into CSiteList and maps its site buttons to sites, page by page. Read
 * fills the buttons and sites, adds each new site to the SiteLists shared by both lists, then
 * clamps firstShown and calls AssignSites. NextPage and PreviousPage move firstShown and call
 * AssignSites again, so buttonSites follows the current page. IsSelectedSiteButton compares the
 * shared selected site with the site a button shows.
 */
#include "ui/layout/site_list.h"

#include <tinyxml.h>

#include <algorithm>

#include "ui/layout/layout_values.h"

namespace {

std::string_view Attribute(const TiXmlElement& e, const char* name) {
  const char* value = e.Attribute(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Attributes are taken in document order, so a repeated one overrides the earlier. STATE_CNT is
// kept at 1 or more, and unknown names are skipped.
ButtonInfo ReadSiteButton(const TiXmlElement& e) {
  ButtonInfo button;
  for (const TiXmlAttribute* a = e.FirstAttribute(); a != nullptr; a = a->Next()) {
    const std::string_view name = a->Name();
    const std::string_view value = a->Value();
    if (name == "ID") button.id = layout::ParseInt(value);
    if (name == "TYPE") button.type = layout::ParseInt(value);
    if (name == "STATE_CNT") button.stateCount = std::max(1, layout::ParseInt(value));
    if (name == "IMG") button.img = layout::ParseText(value);
  }
  return button;
}

SiteInfo ReadSite(const TiXmlElement& e) {
  return {layout::ParseInt(Attribute(e, "IDX")), layout::ParseNarrowText(Attribute(e, "NAME")),
          layout::ParseNarrowText(Attribute(e, "IP")), layout::ParseInt(Attribute(e, "PORT"))};
}

}  // namespace

void CSiteList::Read(const TiXmlElement& element, SiteLists& shared) {
  x = layout::ParsePosition(Attribute(element, "X"));
  y = layout::ParsePosition(Attribute(element, "Y"));
  w = layout::ParseSize(Attribute(element, "W"));
  btnCount = layout::ParseInt(Attribute(element, "BTN_COUNT"));
  for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string_view name = child->Value();
    if (name == "BTN") {
      const ButtonInfo button = ReadSiteButton(*child);
      // try_emplace keeps the first BTN of an ID; a later BTN with the same ID is dropped.
      buttons.try_emplace(button.id, button);
    } else if (name == "PREV_BTN") {
      previousButton = ReadSiteButton(*child);
      previousButton->type = button_type::kPreviousPage;
    } else if (name == "NEXT_BTN") {
      nextButton = ReadSiteButton(*child);
      nextButton->type = button_type::kNextPage;
    } else if (name == "SITE") {
      const SiteInfo site = ReadSite(*child);
      // A repeated IDX is skipped before the shared list is touched, so one list adds each IDX to
      // allSites at most once.
      if (!sites.try_emplace(site.idx, site).second) continue;
      shared.allSites.push_back(site);
      if (!shared.selected) shared.selected = site;
    }
  }
  firstShown = std::min(firstShown, PageLimit());
  AssignSites();
}

// With 5 sites and BTN_COUNT 3 the limit is 2; a negative BTN_COUNT counts as 0.
int CSiteList::PageLimit() const {
  // With fewer sites than buttons every site is shown from the first.
  return std::max<int>(0, static_cast<int>(sites.size()) - std::max(btnCount, 0));
}

void CSiteList::NextPage() {
  firstShown = std::min(firstShown + 1, PageLimit());
  AssignSites();
}

void CSiteList::PreviousPage() {
  firstShown = std::max(firstShown - 1, 0);
  AssignSites();
}

// Buttons take sites in ascending ID order, and sites come in ascending IDX from the
// firstShown-th. With IDX 1, 4, 7, 9, buttons 10, 20, 30, BTN_COUNT 3 and firstShown 1, the
// buttons show 4, 7 and 9. Buttons past BTN_COUNT or past the last site get kNoSite.
void CSiteList::AssignSites() {
  auto site = sites.begin();
  std::advance(site, std::min<std::size_t>(firstShown, sites.size()));
  int shown = 0;
  for (const auto& [id, button] : buttons) {
    const bool visible = shown++ < btnCount && site != sites.end();
    buttonSites[id] = visible ? (site++)->first : kNoSite;
  }
}

bool CSiteList::IsSelectedSiteButton(int buttonId, const std::optional<SiteInfo>& selected) const {
  const auto shows = buttonSites.find(buttonId);
  if (!selected || shows == buttonSites.end()) return false;
  const auto site = sites.find(shows->second);
  return site != sites.end() && site->second == *selected;
}

bool SiteLists::IsSelectedSiteButton(int buttonId) const {
  return lists[0].IsSelectedSiteButton(buttonId, selected) ||
         lists[1].IsSelectedSiteButton(buttonId, selected);
}

SiteLists& ProcessSiteLists() {
  static SiteLists lists;
  return lists;
}
