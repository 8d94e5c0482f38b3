#pragma once
// The site-list element of a layout (SITECONTROL1 and SITECONTROL2): a paged list of site
// buttons. This reads its buttons and sites; the front end creates the buttons. Only the page
// buttons act on the list (NextPage, PreviousPage); a click on a site button selects nothing:
// the selected site only decides which button is drawn pressed.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout/pg_env_info.h"

class TiXmlElement;

struct SiteInfo {
  int idx = 0;
  std::string name;
  std::string ip;
  int port = 0;

  bool operator==(const SiteInfo&) const = default;
};

struct SiteLists;

class CSiteList {
 public:
  static constexpr int kNoSite = 9999;

  // Reads the element's X, Y, W, BTN_COUNT and its BTN, PREV_BTN, NEXT_BTN and SITE children
  // (other children and attributes are ignored). A site whose IDX this list already holds is
  // ignored; each new site is also appended to `shared.allSites`, and the first site read while
  // nothing is selected becomes `shared.selected`.
  void Read(const TiXmlElement& element, SiteLists& shared);

  // The largest first shown site: the sites that do not fit into BTN_COUNT buttons, and 0 when
  // all fit.
  int PageLimit() const;
  // Move the shown sites by one, within 0 to PageLimit().
  void NextPage();
  void PreviousPage();

  // True when button `buttonId` shows the site `selected` (same IDX, name, address and port).
  bool IsSelectedSiteButton(int buttonId, const std::optional<SiteInfo>& selected) const;

  int x = 0, y = 0, w = 0;
  int btnCount = 0;
  std::map<int, ButtonInfo> buttons;         // site buttons by ID
  std::map<int, int> buttonSites;            // button ID → IDX of the site it shows, or kNoSite
  std::optional<ButtonInfo> previousButton;  // TYPE 11
  std::optional<ButtonInfo> nextButton;      // TYPE 12
  std::map<int, SiteInfo> sites;             // by IDX
  int firstShown = 0;

 private:
  void AssignSites();
};

// The layout's two site lists and the state they share. User-interface thread only.
struct SiteLists {
  CSiteList lists[2];
  std::vector<SiteInfo> allSites;
  std::optional<SiteInfo> selected;

  // True when the button shows the selected site in either list.
  bool IsSelectedSiteButton(int buttonId) const;
};

SiteLists& ProcessSiteLists();
