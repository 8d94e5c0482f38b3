/*
 * Fills a PgEnvInfo from one layout XML member of the resource archive. ParseFromPack loads and
 * checks the member and parses it with TinyXML. Parse walks sibling nodes and offers each element
 * to ReadElement, which applies the field table for that name; buttons, edits and language images
 * have their own readers, and SITECONTROL elements go to the SiteLists held by reference. Failures
 * show an error box through the UiHost.
 */
#include "ui/layout/pg_env_info_parser.h"

#include <tinyxml.h>

#include "common/messages/languages.h"
#include "common/ui_host.h"
#include "platform/text_codec.h"
#include "ui/image/png_bitmap.h"
#include "ui/layout/layout_fields.h"
#include "ui/layout/site_list.h"
#include "ui/layout/xml_guard.h"
#include "ui/resource_files.h"

namespace {

constexpr std::string_view kRoot = "ENVIROMENT_SETTING";

void ShowError(UiHost& host, const wchar_t* text, const wchar_t* caption) {
  host.ShowMessageBox(text, caption, mb::kOk | mb::kIconError, false);
}

}  // namespace

PgEnvInfoParser::PgEnvInfoParser(const ResourceFiles& files, UiHost& host, SiteLists& sites)
    : files_(files), host_(host), sites_(sites) {}

bool PgEnvInfoParser::ParseFromPack(std::string_view fileName, PgEnvInfo& env,
                                    std::string_view region) {
  const auto text = files_.LoadFile(fileName);
  if (!text) {
    ShowError(host_, L"Load failed for Res.zip", L"LoadFromPack");
    return false;
  }
  // An empty member is refused without an error box, unlike a missing one.
  if (text->empty()) return false;
  TiXmlDocument document;
  // These checks run in order, so TinyXML only sees text that passed the size and nesting checks;
  // the comma operator runs Parse and then tests Error.
  if (text->size() > kMaxLayoutBytes || !XmlFitsParser(*text, kMaxNestingDepth) ||
      (document.Parse(XmlParserText(*text).c_str()), document.Error())) {
    ShowError(host_, L"Cannot load packed xml in Res.dat", L"PgEnvInfoParser::ParseFromPack");
    return false;
  }
  return Parse(&document, env, region);
}

bool PgEnvInfoParser::Parse(const TiXmlNode* node, PgEnvInfo& env, std::string_view region) {
  // Returns false only for a null start node; elements it does not recognise are skipped, not
  // treated as errors.
  if (node == nullptr) return false;
  for (; node != nullptr; node = node->NextSibling()) {
    if (node->Type() == TiXmlNode::TINYXML_DOCUMENT) {
      // A document node only wraps the top level, so its children are walked in its place.
      Parse(node->FirstChild(), env, region);
      continue;
    }
    const TiXmlElement* element = node->ToElement();
    if (element == nullptr) continue;
    const std::string_view name = element->Value();
    // The root, and the section of the current region, are walked into; known elements are read.
    const bool container = name == kRoot || (!ReadElement(*element, env) &&
                                             platform::EqualsIgnoreAsciiCase(name, region));
    // Because of short-circuiting, the root is never offered to ReadElement, and an element that
    // ReadElement knows is read rather than walked even when its name matches the region. Any
    // other unknown element is skipped together with its children.
    if (container) Parse(element->FirstChild(), env, region);
  }
  return true;
}

// Returns true whenever the name is recognised, even if nothing was stored, so the caller does not
// walk into it.
bool PgEnvInfoParser::ReadElement(const TiXmlElement& e, PgEnvInfo& env) {
  const std::string_view name = e.Value();
  if (name == "MAIN_BG" || name == "SUB_BG") {
    layout::ReadFields(e, name == "MAIN_BG" ? env.mainBgImage : env.subBgImage,
                       layout::kImageFields);
  } else if (name == "MSG" || name == "VERSION") {
    layout::ReadFields(e, name == "MSG" ? env.msg : env.version, layout::kTextLineFields);
  } else if (name == "REMEMBERID") {
    layout::ReadFields(e, env.rememberIdLabel, layout::kRememberIdFields);
  } else if (name.starts_with("PROGRASS")) {
    // Other names that begin like the two bars are theirs and ignored.
    if (name == "PROGRASS1") layout::ReadFields(e, env.progress1, layout::kProgressFields);
    if (name == "PROGRASS2") layout::ReadFields(e, env.progress2, layout::kProgressFields);
  } else if (name == "BROWSER") {
    // Each BROWSER, STATIC and LOAD_FONT element appends a record, so repeated elements
    // accumulate.
    layout::ReadFields(e, env.browsers.emplace_back(), layout::kBrowserFields);
  } else if (name == "STATIC") {
    layout::ReadFields(e, env.statics.emplace_back(), layout::kStaticFields);
  } else if (name == "LOAD_FONT") {
    layout::ReadFields(e, env.fontFiles.emplace_back(), layout::kFontFileFields);
  } else if (name == "FONT") {
    layout::FontElement font;
    layout::ReadFields(e, font, layout::kFontFields);
    // A repeated FONT id silently replaces the earlier font, unlike duplicate buttons and edits.
    env.fonts[font.id] = font.font;
  } else if (name == "BTN") {
    ReadButton(e, env);
  } else if (name == "EDIT") {
    ReadEdit(e, env);
  } else if (name == "LNIMAGE") {
    ReadLanguageImage(e, env);
  } else if (name == "SITECONTROL1" || name == "SITECONTROL2") {
    sites_.lists[name == "SITECONTROL1" ? 0 : 1].Read(e, sites_);
  } else {
    return false;
  }
  return true;
}

void PgEnvInfoParser::ReadButton(const TiXmlElement& e, PgEnvInfo& env) {
  ButtonInfo button;
  layout::ReadFields(e, button, layout::kButtonFields);
  // try_emplace keeps the first button with a given id; a later one is discarded and reported.
  if (!env.buttons.try_emplace(button.id, std::move(button)).second) ReportDuplicateId();
}

void PgEnvInfoParser::ReadEdit(const TiXmlElement& e, PgEnvInfo& env) {
  EditInfo edit;
  layout::ReadFields(e, edit, layout::kEditFields);
  if (!env.edits.try_emplace(edit.id, std::move(edit)).second) ReportDuplicateId();
}

void PgEnvInfoParser::ReadLanguageImage(const TiXmlElement& e, PgEnvInfo& env) {
  layout::LanguageImageElement read;
  layout::ReadFields(e, read, layout::kLanguageImageFields);
  LanguageImageInfo& entry = env.lnImages.emplace_back();
  entry.icon = read.icon;
  entry.language = LanguageIndexFromShortCode(read.text);
  // Entries past kMaxLanguageImages are still appended with their icon and language but keep a
  // null image.
  if (env.lnImages.size() > kMaxLanguageImages) return;
  auto image = std::make_unique<CHBitmap>();
  // The archive is looked up by UTF-8 name, and the image is kept only when decoding succeeds.
  if (LoadPngBitmap(files_, platform::WideToUtf8(read.img), *image)) entry.image = std::move(image);
}

void PgEnvInfoParser::ReportDuplicateId() {
  ShowError(host_,
            L"Button with the same ID has been detected in packed xml in Res.dat. Please modify "
            L"it with other ID",
            L"PgEnvInfoParser::Parse");
}
