// PgEnvInfoParser::ParseFromPack on a layout file of the resource archive, with the shipped
// skin's region. What it accepts must be nested no deeper than its limit, and every position and
// size it hands the window must lie in the layout's range. The font files the layout names are
// loaded as the window loads them.

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "ui/layout/layout_values.h"
#include "ui/layout/pg_env_info_parser.h"
#include "ui/layout/site_list.h"
#include "ui/layout/xml_guard.h"
#include "ui/resource_files.h"
#include "ui/skin_font.h"

namespace {

constexpr std::string_view kLayoutName = "environment_sg.xml";
constexpr std::string_view kRegion = "sea";
// Deep enough for any limit of ours; shallow enough for the parser's recursion on this stack.
constexpr std::size_t kMaxCheckedNesting = 1000;

// The layout alone; LNIMAGE images and font files are missing members.
class OneLayout : public ResourceFiles {
 public:
  explicit OneLayout(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> LoadFile(std::string_view name) const override {
    if (name != kLayoutName) return std::nullopt;
    return text_;
  }

 private:
  std::string text_;
};

void RequirePosition(int value) {
  fuzzing::Require(value >= -layout::kMaxCoordinate && value <= layout::kMaxCoordinate,
                   "positions lie within the layout's range");
}
void RequireSize(int value) {
  fuzzing::Require(value >= 0 && value <= layout::kMaxCoordinate,
                   "sizes lie within the layout's range");
}
void RequireBox(int x, int y, int w, int h) {
  RequirePosition(x);
  RequirePosition(y);
  RequireSize(w);
  RequireSize(h);
}

void RequireSaneButtons(const std::map<int, ButtonInfo>& buttons) {
  for (const auto& [id, button] : buttons) {
    RequirePosition(button.x);
    RequirePosition(button.y);
    RequirePosition(button.px);
    RequirePosition(button.py);
    fuzzing::Require(button.stateCount >= 1, "a button has at least one state");
    fuzzing::Require(button.iconCount >= 0, "a button's icon count is not negative");
  }
}

void RequireSaneGeometry(const PgEnvInfo& env, const SiteLists& sites) {
  RequireBox(env.msg.x, env.msg.y, env.msg.w, env.msg.h);
  RequireBox(env.version.x, env.version.y, env.version.w, env.version.h);
  RequirePosition(env.rememberIdLabel.x);
  RequirePosition(env.rememberIdLabel.y);
  for (const ProgressInfo* bar : {&env.progress1, &env.progress2}) {
    RequireBox(bar->x, bar->y, bar->w, bar->h);
    RequirePosition(bar->px);
    RequirePosition(bar->py);
  }
  for (const BrowserInfo& browser : env.browsers) {
    RequireBox(browser.x, browser.y, browser.w, browser.h);
  }
  for (const StaticInfo& item : env.statics) RequireBox(item.x, item.y, item.w, item.h);
  for (const auto& [id, edit] : env.edits) {
    RequireBox(edit.x, edit.y, edit.w, edit.h);
    fuzzing::Require(edit.limitLen >= 0 && edit.limitLen <= 259,
                     "an edit field's limit lies within 0 to 259");
  }
  RequireSaneButtons(env.buttons);
  for (const auto& [id, font] : env.fonts) {
    fuzzing::Require(font.size >= -layout::kMaxFontSize && font.size <= layout::kMaxFontSize,
                     "font sizes lie within the layout's range");
  }
  for (const CSiteList& list : sites.lists) {
    RequirePosition(list.x);
    RequirePosition(list.y);
    RequireSize(list.w);
    RequireSaneButtons(list.buttons);
    fuzzing::Require(list.firstShown >= 0 && list.firstShown <= list.PageLimit(),
                     "the first shown site lies within the pages");
  }
}

// The deepest element of the parsed document, counted without recursion.
std::size_t ElementDepth(const TiXmlNode& root) {
  std::size_t deepest = 0;
  std::size_t depth = 0;
  const TiXmlNode* node = root.FirstChild();
  while (node != nullptr) {
    if (node->ToElement() != nullptr && depth + 1 > deepest) deepest = depth + 1;
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      ++depth;
      continue;
    }
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == &root) return deepest;
      --depth;
    }
    if (node != nullptr) node = node->NextSibling();
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte beyond the limit shows that a longer layout is refused.
  if (size > PgEnvInfoParser::kMaxLayoutBytes + 1) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const OneLayout files(text);
  fuzzing::QuietUiHost host;
  SiteLists sites;
  PgEnvInfo env;
  PgEnvInfoParser parser(files, host, sites);
  const bool accepted = parser.ParseFromPack(kLayoutName, env, kRegion);
  RequireSaneGeometry(env, sites);
  (void)LoadFontFiles(files, env.fontFiles);
  if (accepted) {
    fuzzing::Require(size <= PgEnvInfoParser::kMaxLayoutBytes,
                     "a layout beyond the limit is refused");
  }

  // The nesting count against the parser's own tree, on any document shallow enough to parse
  // here: every element the parser reads into is in the tree, and so is, at most, one more
  // level of elements without content (or whose start tag the parser gave up on).
  const XmlExtent extent = MeasureXml(text, {kMaxCheckedNesting, kMaxXmlAttributes});
  if (extent.nesting > kMaxCheckedNesting || extent.attributes > kMaxXmlAttributes) return 0;
  const std::size_t counted = extent.nesting;
  TiXmlDocument document;
  document.Parse(XmlParserText(text).c_str());
  const std::size_t parsed = ElementDepth(document);
  fuzzing::Require(counted <= parsed && parsed <= counted + 1, "the nesting count is the parser's");
  fuzzing::Require(!accepted || parsed <= PgEnvInfoParser::kMaxNestingDepth + 1,
                   "an accepted layout is nested no deeper than the limit");
  return 0;
}
