/*
 * Builds, for each layout element, a table of Field entries that pair an attribute name with a
 * setter, and applies a table to one TinyXML element through ReadFields. The helpers Int,
 * Position, Size, Color, Text and Clamped each capture a member pointer and pass the attribute
 * text through the matching parser, so range rules live in those parsers. A few entries use their
 * own lambda where the value goes to a nested member or stays 8-bit. Because ReadFields is defined
 * here, it is explicitly instantiated for every record type, and the tables are published through
 * spans.
 */
#include "ui/layout/layout_fields.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>

#include "ui/layout/layout_values.h"

namespace layout {
namespace {

// The longest text an edit field can hand out is 259 characters (a 260-character buffer).
constexpr int kMaxEditLimit = 259;

// The setter captures only the member pointer, so one helper serves every record type with an int
// member.
template <typename R>
Field<R> Int(std::string_view name, int R::*member) {
  return {name, [member](R& r, std::string_view v) { r.*member = ParseInt(v); }};
}

template <typename R>
Field<R> Position(std::string_view name, int R::*member) {
  return {name, [member](R& r, std::string_view v) { r.*member = ParsePosition(v); }};
}

// Unlike Position, Size also turns negatives into 0, so W="-5" stores 0.
template <typename R>
Field<R> Size(std::string_view name, int R::*member) {
  return {name, [member](R& r, std::string_view v) { r.*member = ParseSize(v); }};
}

// Colour texts become platform values, so TEXT_COLOR="FF0000" stores 0x000000FF.
template <typename R>
Field<R> Color(std::string_view name, std::uint32_t R::*member) {
  return {name, [member](R& r, std::string_view v) { r.*member = ParseColor(v); }};
}

template <typename R>
Field<R> Text(std::string_view name, std::wstring R::*member) {
  return {name, [member](R& r, std::string_view v) { r.*member = ParseText(v); }};
}

// For records that are a bare wide string, such as a background image or a font file, the setter
// replaces the whole string.
Field<std::wstring> WholeText(std::string_view name) {
  return {name, [](std::wstring& r, std::string_view v) { r = ParseText(v); }};
}

// The clamp runs after ParseInt has already saturated to int; for example, LIMIT_LEN="500" stores
// 259.
template <typename R>
Field<R> Clamped(std::string_view name, int R::*member, int low, int high) {
  return {name, [=](R& r, std::string_view v) { r.*member = std::clamp(ParseInt(v), low, high); }};
}

const Field<std::wstring> kImage[] = {WholeText("IMG")};
const Field<std::wstring> kFontFile[] = {WholeText("FILE")};

const Field<TextLineInfo> kTextLine[] = {
    Position("X", &TextLineInfo::x),      Position("Y", &TextLineInfo::y),
    Size("W", &TextLineInfo::w),          Size("H", &TextLineInfo::h),
    Int("FONTID", &TextLineInfo::fontId), Color("TEXT_COLOR", &TextLineInfo::textColor)};

const Field<RememberIdInfo> kRememberId[] = {Position("X", &RememberIdInfo::x),
                                             Position("Y", &RememberIdInfo::y),
                                             Color("TEXT_COLOR", &RememberIdInfo::textColor)};

const Field<ProgressInfo> kProgress[] = {
    Text("IMG", &ProgressInfo::img),     Position("PX", &ProgressInfo::px),
    Position("PY", &ProgressInfo::py),   Position("X", &ProgressInfo::x),
    Position("Y", &ProgressInfo::y),     Size("W", &ProgressInfo::w),
    Size("H", &ProgressInfo::h),         Color("TEXT_COLOR", &ProgressInfo::textColor),
    Int("FONTID", &ProgressInfo::fontId)};

const Field<BrowserInfo> kBrowser[] = {
    Position("X", &BrowserInfo::x), Position("Y", &BrowserInfo::y), Size("W", &BrowserInfo::w),
    Size("H", &BrowserInfo::h), Text("LINK", &BrowserInfo::link)};

// ID stays 8-bit text so the program can find the static by name; the other text attributes become
// wide strings.
const Field<StaticInfo> kStatic[] = {
    Position("X", &StaticInfo::x),
    Position("Y", &StaticInfo::y),
    Size("W", &StaticInfo::w),
    Size("H", &StaticInfo::h),
    Text("TEXT", &StaticInfo::text),
    Color("TEXT_COLOR", &StaticInfo::textColor),
    Int("FONTID", &StaticInfo::fontId),
    {"ID", [](StaticInfo& r, std::string_view v) { r.id = ParseNarrowText(v); }},
    Text("FMT", &StaticInfo::fmt),
    Int("ALIGN", &StaticInfo::align),
    Int("MULTILINE", &StaticInfo::multiline)};

// ID and TYPE get no range clamp, and an element without ID gets id 0.
const Field<ButtonInfo> kButton[] = {
    Int("ID", &ButtonInfo::id),
    Int("TYPE", &ButtonInfo::type),
    Position("X", &ButtonInfo::x),
    Position("Y", &ButtonInfo::y),
    Position("PX", &ButtonInfo::px),
    Position("PY", &ButtonInfo::py),
    Text("IMG", &ButtonInfo::img),
    // A strip is cut into this many frames: fewer than one would divide by zero.
    Clamped("STATE_CNT", &ButtonInfo::stateCount, 1, std::numeric_limits<int>::max()),
    Text("ICONS", &ButtonInfo::icons),
    Clamped("ICON_CNT", &ButtonInfo::iconCount, 0, std::numeric_limits<int>::max()),
    Text("LINK", &ButtonInfo::link),
    {"POPUP_LINK",
     [](ButtonInfo& r, std::string_view v) {
       // This writes the same link as LINK, so whichever of the two comes later in the element
       // wins. popupLink stays true once POPUP_LINK is seen, even if LINK follows.
       r.link = ParseText(v);
       r.popupLink = true;
     }},
    Text("TEXT", &ButtonInfo::text),
    Int("FONTID", &ButtonInfo::fontId),
    Color("TEXT_COLOR", &ButtonInfo::textColor),
    Color("OVER_TEXT_COLOR", &ButtonInfo::overTextColor),
    Color("CLICK_TEXT_COLOR", &ButtonInfo::clickTextColor),
    Int("ALIGN", &ButtonInfo::align)};

// LIMIT_LEN is held to 0 through kMaxEditLimit.
const Field<EditInfo> kEdit[] = {Int("ID", &EditInfo::id),
                                 Int("TYPE", &EditInfo::type),
                                 Position("X", &EditInfo::x),
                                 Position("Y", &EditInfo::y),
                                 Size("W", &EditInfo::w),
                                 Size("H", &EditInfo::h),
                                 Color("BG_COLOR", &EditInfo::bgColor),
                                 Color("TEXT_COLOR", &EditInfo::textColor),
                                 Text("IMG", &EditInfo::img),
                                 Clamped("LIMIT_LEN", &EditInfo::limitLen, 0, kMaxEditLimit),
                                 Int("FONTID", &EditInfo::fontId)};

// NAME, SIZE and the flags go into the nested FontInfo. BOLD="true" sets the flag, but "1" or
// "yes" do not, since only a leading t or T counts.
const Field<FontElement> kFont[] = {
    Int("ID", &FontElement::id),
    {"NAME", [](FontElement& r, std::string_view v) { r.font.name = ParseText(v); }},
    {"SIZE",
     [](FontElement& r, std::string_view v) {
       // The sign is kept, so -12 stays -12 and -5000 becomes -1024.
       r.font.size = std::clamp(ParseInt(v), -kMaxFontSize, kMaxFontSize);
     }},
    {"BOLD", [](FontElement& r, std::string_view v) { r.font.bold = ParseFlag(v); }},
    {"ITALIC", [](FontElement& r, std::string_view v) { r.font.italic = ParseFlag(v); }},
    {"UNDERLINE", [](FontElement& r, std::string_view v) { r.font.underline = ParseFlag(v); }}};

// TEXT stays 8-bit; the parser turns it into a language number.
const Field<LanguageImageElement> kLanguageImage[] = {
    // An index into the icon strip: the drawing code multiplies it by the icon's height.
    Clamped("ICON", &LanguageImageElement::icon, 0, kMaxCoordinate),
    Text("IMG", &LanguageImageElement::img),
    {"TEXT", [](LanguageImageElement& r, std::string_view v) { r.text = ParseNarrowText(v); }}};

}  // namespace

// Walks the element's attributes in document order and runs the first table entry whose name
// matches exactly, letter case included. A repeated attribute therefore leaves its last value, and
// an unknown one is skipped. The search is a linear scan of the table.
template <typename Record>
void ReadFields(const TiXmlElement& element, Record& record,
                std::span<const Field<Record>> fields) {
  for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
    const std::string_view name = a->Name();
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const Field<Record>& f) { return f.name == name; });
    if (field != fields.end()) field->set(record, a->Value());
  }
}

// The template body is only in this file, so each record type the parser uses needs an
// instantiation here; a new table without one fails at link time.
template void ReadFields(const TiXmlElement&, std::wstring&, std::span<const Field<std::wstring>>);
template void ReadFields(const TiXmlElement&, TextLineInfo&, std::span<const Field<TextLineInfo>>);
template void ReadFields(const TiXmlElement&, RememberIdInfo&,
                         std::span<const Field<RememberIdInfo>>);
template void ReadFields(const TiXmlElement&, ProgressInfo&, std::span<const Field<ProgressInfo>>);
template void ReadFields(const TiXmlElement&, BrowserInfo&, std::span<const Field<BrowserInfo>>);
template void ReadFields(const TiXmlElement&, StaticInfo&, std::span<const Field<StaticInfo>>);
template void ReadFields(const TiXmlElement&, ButtonInfo&, std::span<const Field<ButtonInfo>>);
template void ReadFields(const TiXmlElement&, EditInfo&, std::span<const Field<EditInfo>>);
template void ReadFields(const TiXmlElement&, FontElement&, std::span<const Field<FontElement>>);
template void ReadFields(const TiXmlElement&, LanguageImageElement&,
                         std::span<const Field<LanguageImageElement>>);

// The arrays have internal linkage; these spans, sized from the arrays, are how other files reach
// them.
const std::span<const Field<std::wstring>> kImageFields = kImage;
const std::span<const Field<std::wstring>> kFontFileFields = kFontFile;
const std::span<const Field<TextLineInfo>> kTextLineFields = kTextLine;
const std::span<const Field<RememberIdInfo>> kRememberIdFields = kRememberId;
const std::span<const Field<ProgressInfo>> kProgressFields = kProgress;
const std::span<const Field<BrowserInfo>> kBrowserFields = kBrowser;
const std::span<const Field<StaticInfo>> kStaticFields = kStatic;
const std::span<const Field<ButtonInfo>> kButtonFields = kButton;
const std::span<const Field<EditInfo>> kEditFields = kEdit;
const std::span<const Field<FontElement>> kFontFields = kFont;
const std::span<const Field<LanguageImageElement>> kLanguageImageFields = kLanguageImage;

}  // namespace layout
