/*
 * Tests the layout reader and the guards in front of its XML parser. LayoutValues converts
 * attribute texts into clamped integers, byte-reversed colours, flags and capped texts. MeasureXml
 * and XmlFitsParser predict how deep the parser will nest and how many attributes it will read,
 * and XmlParserText pads a text so the parser can read past the end without faulting. The
 * LayoutTest fixture feeds a layout through MemoryResources into PgEnvInfoParser. The parser fills
 * a PgEnvInfo and the shared SiteLists, and ScriptedUiHost records every message box it raises.
 * Host boxes and site lists persist across Parse calls within one test, so tests that parse
 * repeatedly clear the boxes themselves.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>

#include "support/image_fixtures.h"
#include "support/memory_resources.h"
#include "support/scripted_ui_host.h"
#include "ui/layout/layout_values.h"
#include "ui/layout/pg_env_info_parser.h"
#include "ui/layout/site_list.h"
#include "ui/layout/xml_guard.h"

namespace {

class LayoutTest : public testing::Test {
 protected:
  // Stores the text under one fixed name, resets env and builds a fresh parser on each call; host
  // and sites are not reset here.
  bool Parse(const std::string& xml, std::string_view region = "sea") {
    files.files["layout.xml"] = xml;
    env = PgEnvInfo{};
    PgEnvInfoParser parser(files, host, sites);
    return parser.ParseFromPack("layout.xml", env, region);
  }

  testing_support::MemoryResources files;
  testing_support::ScriptedUiHost host;
  SiteLists sites;
  PgEnvInfo env;
};

// ParseInt skips leading spaces, accepts a sign, stops at the first non-digit, gives 0 when there
// are no digits, and saturates at INT_MIN and INT_MAX.
TEST(LayoutValues, ConvertAttributeTexts) {
  const std::pair<const char*, int> ints[] = {{"12", 12},
                                              {"-5", -5},
                                              {"+7", 7},
                                              {" 42px", 42},
                                              {"abc", 0},
                                              {"", 0},
                                              {"99999999999", INT_MAX},
                                              {"-99999999999", INT_MIN}};
  for (const auto& [text, value] : ints) {
    SCOPED_TRACE(text);
    EXPECT_EQ(layout::ParseInt(text), value);
  }
  // ParseColor reads hexadecimal with an optional 0x of either case and swaps the outer bytes, so
  // "ff9900" becomes 0x0099ff. With no digits it gives 0; too many digits saturate to 0xFFFFFFFF.
  const std::pair<const char*, std::uint32_t> colors[] = {{"0x999999", 0x999999},
                                                          {"0xff9900", 0x0099ff},
                                                          {"ff9900", 0x0099ff},
                                                          {" 0X12ab34", 0x34ab12},
                                                          {"0xffffff", 0xffffff},
                                                          {"zz", 0},
                                                          {"", 0},
                                                          {"0x", 0},
                                                          {"0x123456789", 0xFFFFFFFF}};
  for (const auto& [text, value] : colors) {
    SCOPED_TRACE(text);
    EXPECT_EQ(layout::ParseColor(text), value);
  }
  // "true" and "T" count as set; "1" and the empty text do not.
  EXPECT_TRUE(layout::ParseFlag("true"));
  EXPECT_TRUE(layout::ParseFlag("T"));
  EXPECT_FALSE(layout::ParseFlag("1"));
  EXPECT_FALSE(layout::ParseFlag(""));
  // The UTF-8 bytes decode to one wide character each for c, a, f and é.
  EXPECT_EQ(layout::ParseText("caf\xC3\xA9"), L"caf\u00E9");
  // Both text converters cap their result at 511 characters.
  EXPECT_EQ(layout::ParseText(std::string(600, 'a')).size(), 511u);
  EXPECT_EQ(layout::ParseNarrowText(std::string(600, 'a')).size(), 511u);
}

TEST(MeasureXml, CountsTheElementsTheParserReadsInto) {
  // Nesting is the most start tags open at once; a self-closed element adds nothing, so "<a/>"
  // gives 0. In the third case, a, c and d are open together, giving 3.
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0},
      {"<a/>", 0},
      {"<a><b/><c><d></d></c></a>", 3},
      {"<a><b>", 2},  // never closed: open to the end
      {"<?xml version='1.0'?><!-- <x><y> --><a><![CDATA[<p><q>]]></a>", 1},
      {"<a t='>'><b u=\"/>\"></b></a>", 2},
      {"<!DOCTYPE a><a><b>", 2},
      // The parser stops at its first error: a quote in an unquoted value, a repeated
      // attribute, an end tag of another element (also one the expected name begins).
      {"<a b=x\"><c><d>", 0},
      {"<a><b x='1' x='2'><c><d>", 1},
      {"<a></b><c><d>", 1},
      {"<a></ab><c><d>", 1},
      // Declarations and unknown markup end at their first ">", even inside quotes.
      {"<?xml version='1.0' ?><a>", 1},
      {"<?x <a>", 0},
      {"<1><a>", 1},
      {"<?xml v=\"x><a><a>\"?>", 2},
      {"<!DOCTYPE a SYSTEM='><a>'>", 1},
      {"<1 x=\"><a><a>\">", 2},
      // An unterminated comment or CDATA section runs to the end.
      {"<a><!-- <b><c>", 1},
      {"<a><![CDATA[<b><c>", 1},
      // Names beyond ASCII are elements to the parser.
      {"<\xc3\xa9><\xc3\xa9 a='>'>", 2},
  };
  for (const auto& [xml, depth] : cases) {
    SCOPED_TRACE(xml);
    // MeasureXml stops where the parser would stop, so elements after the first error are not
    // counted.
    EXPECT_EQ(MeasureXml(xml).nesting, depth);
  }
}

TEST(MeasureXml, CountsTheMostAttributesOfOneElement) {
  // The count is the largest number of attributes on any single element, not a total.
  EXPECT_EQ(MeasureXml("<a x='1' y='2'><b z='3'/></a>").attributes, 2u);
  // What the parser never reads as attributes: an error before them, a quoted value.
  EXPECT_EQ(MeasureXml("<a x='1' x='2' y='3'/>").attributes, 1u);
  // Everything inside the quotes is one value, so one attribute.
  EXPECT_EQ(MeasureXml("<a x='1 y=2 z=3'/>").attributes, 1u);
}

TEST(MeasureXml, StopsPastEitherLimit) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // The second argument holds the nesting and attribute limits; measuring stops as soon as a count
  // exceeds its limit. Here it reports 65 against a limit of 64 instead of walking all 100000
  // levels.
  EXPECT_EQ(MeasureXml(deep, {64, 1}).nesting, 65u);
  EXPECT_EQ(MeasureXml("<a><b></b></a>", {1, 1}).nesting, 2u);
  // Sibling elements never have two open at once, so depth 1 stays within a limit of 1.
  EXPECT_EQ(MeasureXml("<a></a><b></b>", {1, 1}).nesting, 1u);
  EXPECT_EQ(MeasureXml("<a x='1' y='2' z='3'/>", {1, 1}).attributes, 2u);
}

TEST(XmlFitsParser, RefusesDeepNestingAndCrowdedElements) {
  // Builds one self-closed element with the given number of distinct attributes.
  const auto element = [](std::size_t attributes) {
    std::string tag = "<a";
    for (std::size_t i = 0; i < attributes; ++i) tag += " a" + std::to_string(i) + "='1'";
    return tag + "/>";
  };
  // The second argument is the nesting limit: c is self-closed, so only two elements are open.
  // Opening c instead makes three, which is refused.
  EXPECT_TRUE(XmlFitsParser("<a><b><c/></b></a>", 2));
  EXPECT_FALSE(XmlFitsParser("<a><b><c></c></b></a>", 2));
  // The attribute limit is inclusive: kMaxXmlAttributes passes and one more is refused.
  EXPECT_TRUE(XmlFitsParser(element(kMaxXmlAttributes), 2));
  EXPECT_FALSE(XmlFitsParser(element(kMaxXmlAttributes + 1), 2));
}

// Texts that end inside a multi-byte character after an XML declaration, which puts the parser
// in UTF-8 mode: it steps over the whole character, past the terminator.
struct CutCharacterCase {
  const char* name;
  const char* xml;
};
// Used both to check the padding alone and the full layout reader's refusal of these texts.
constexpr CutCharacterCase kCutCharacters[] = {
    {"two-byte lead after an element", "<?xml version=\"1.0\"?><ENVIROMENT_SETTING>\xdc"},
    {"three-byte lead in a text", "<?xml version=\"1.0\"?><a>\xe0"},
    {"four-byte lead in a text", "<?xml version=\"1.0\"?><a>\xf0"},
    {"four-byte lead in an attribute",
     "<?xml version=\"1.0\"?><ENVIROMENT_SETTING><BTN ID=\"1\" TEXT=\"Download \xf0"},
    {"two bytes of a four-byte character", "<?xml version=\"1.0\"?><a>x\xf0\x90"},
};

// A copy of `bytes` whose last byte ends a page followed by an inaccessible one, so that a read
// past them ends the test program.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes) {
    // The mapping is the pages the bytes need rounded down plus two. With 4096-byte pages and 10
    // bytes this is 2 pages, and a text of exactly 4096 bytes gets 3, so at least one full page
    // before the guard is always writable.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (bytes.size() / page + 2) * page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(base, MAP_FAILED);
    base_ = static_cast<char*>(base);
    // The last page becomes inaccessible; any read of it faults.
    EXPECT_EQ(mprotect(base_ + size_ - page, page, PROT_NONE), 0);
    // The copy is placed so its last byte sits just before the guard page; nothing follows it, not
    // even a terminator.
    start_ = base_ + size_ - page - bytes.size();
    std::memcpy(start_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { munmap(base_, size_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const char* c_str() const { return start_; }

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  char* start_ = nullptr;
};

// XmlParserText appends kXmlParserPadding bytes and keeps the text unchanged before them. Parsing
// from guarded memory must then end in a parse error rather than a fault.
TEST(XmlParserText, GivesTheParserRoomForItsStepsPastTheEnd) {
  for (const auto& c : kCutCharacters) {
    SCOPED_TRACE(c.name);
    const std::string text = XmlParserText(c.xml);
    ASSERT_EQ(text.size(), std::strlen(c.xml) + kXmlParserPadding);
    EXPECT_EQ(text.substr(0, std::strlen(c.xml)), c.xml);
    // Without the padding the parser reads into the guard page here (a crash, not a failure).
    const GuardedBytes guarded(text);
    TiXmlDocument document;
    document.Parse(guarded.c_str());
    EXPECT_TRUE(document.Error());
  }
}

TEST_F(LayoutTest, ATextEndingInsideACharacterIsBrokenXml) {
  for (const auto& c : kCutCharacters) {
    SCOPED_TRACE(c.name);
    // The host's boxes persist across loop iterations, so each case clears them before counting
    // its own.
    host.boxes.clear();
    EXPECT_FALSE(Parse(c.xml));
    // The reader refuses each cut text and reports the failure once, with the packed-xml message.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"Cannot load packed xml in Res.dat");
  }
}

TEST_F(LayoutTest, NestingUpToTheLimitIsRead) {
  // The root is one level and the SEA sections below add kMaxNestingDepth − 2 more, so the
  // self-closed button sits at depth kMaxNestingDepth.
  std::string xml = "<ENVIROMENT_SETTING>";
  for (std::size_t i = 2; i < PgEnvInfoParser::kMaxNestingDepth; ++i) xml += "<SEA>";
  xml += "<BTN ID='7'/>";
  for (std::size_t i = 2; i < PgEnvInfoParser::kMaxNestingDepth; ++i) xml += "</SEA>";
  ASSERT_TRUE(Parse(xml + "</ENVIROMENT_SETTING>"));
  // Nested SEA sections belong to the default region "sea", so the button inside them is read.
  EXPECT_TRUE(env.buttons.contains(7));
}

TEST_F(LayoutTest, DescriptionsTakeTheirDefaults) {
  // Minimal elements: buttons, edits and fonts carry only an ID; the static and MSG carry nothing.
  ASSERT_TRUE(
      Parse("<ENVIROMENT_SETTING><BTN ID='1'/><STATIC/><FONT ID='2'/><EDIT ID='3'/><MSG/></"
            "ENVIROMENT_SETTING>"));
  // A button with no attributes gets 3 states, alignment 2, white text and hover colours, and no
  // popup link.
  const ButtonInfo& button = env.buttons.at(1);
  EXPECT_EQ(button.stateCount, 3);
  EXPECT_EQ(button.align, 2);
  EXPECT_EQ(button.textColor, 0xFFFFFFu);
  EXPECT_EQ(button.overTextColor, 0xFFFFFFu);
  EXPECT_FALSE(button.popupLink);
  ASSERT_EQ(env.statics.size(), 1u);
  EXPECT_EQ(env.statics[0].align, 0);
  EXPECT_EQ(env.statics[0].textColor, 0xFFFFFFu);
  EXPECT_EQ(env.fonts.at(2).name, L"Arial");
  EXPECT_EQ(env.fonts.at(2).size, 12);
  EXPECT_EQ(env.edits.at(3).textColor, 0xFFFFFFu);
  EXPECT_EQ(env.edits.at(3).bgColor, 0u);
  EXPECT_EQ(env.msg.textColor, 0u);
  // Defaults alone raise no message box.
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LayoutTest, ReadsEveryAttributeOfAButton) {
  ASSERT_TRUE(
      Parse("<ENVIROMENT_SETTING><BTN ID='4' TYPE='6' X='964' Y='87' PX='1' PY='-2' IMG='b.png' "
            "STATE_CNT='4' ICONS='i.png' ICON_CNT='5' POPUP_LINK='http://a' LINK='http://b' "
            "TEXT='LUPA PASSWORD' FONTID='3' TEXT_COLOR='0x929292' OVER_TEXT_COLOR='0xff9900' "
            "CLICK_TEXT_COLOR='112233' ALIGN='0' UNKNOWN='x'/></ENVIROMENT_SETTING>"));
  const ButtonInfo& b = env.buttons.at(4);
  // Plain integer attributes are copied as written, negative offsets included.
  EXPECT_EQ(std::tie(b.id, b.type, b.x, b.y, b.px, b.py), std::make_tuple(4, 6, 964, 87, 1, -2));
  EXPECT_EQ(b.img, L"b.png");
  EXPECT_EQ(b.stateCount, 4);
  EXPECT_EQ(b.icons, L"i.png");
  EXPECT_EQ(b.iconCount, 5);
  // LINK, written after POPUP_LINK, supplies the address; POPUP_LINK's presence still sets
  // popupLink.
  EXPECT_EQ(b.link, L"http://b");  // the later of LINK and POPUP_LINK
  EXPECT_TRUE(b.popupLink);
  EXPECT_EQ(b.text, L"LUPA PASSWORD");
  EXPECT_EQ(b.fontId, 3);
  EXPECT_EQ(b.textColor, 0x929292u);
  // Colours are byte-swapped as in ParseColor: "0xff9900" becomes 0x0099FF, and "112233" without a
  // prefix becomes 0x332211.
  EXPECT_EQ(b.overTextColor, 0x0099FFu);
  EXPECT_EQ(b.clickTextColor, 0x332211u);
  EXPECT_EQ(b.align, 0);
}

TEST_F(LayoutTest, HostileNumbersAreBroughtIntoRange) {
  ASSERT_TRUE(
      Parse("<ENVIROMENT_SETTING><BTN ID='1' STATE_CNT='0' ICON_CNT='-3'/><EDIT ID='2' "
            "LIMIT_LEN='100000'/><EDIT ID='3' LIMIT_LEN='-1'/></ENVIROMENT_SETTING>"));
  // State counts are raised to at least 1 and icon counts to at least 0.
  EXPECT_EQ(env.buttons.at(1).stateCount, 1);
  EXPECT_EQ(env.buttons.at(1).iconCount, 0);
  // LIMIT_LEN is clamped to the range 0 to 259.
  EXPECT_EQ(env.edits.at(2).limitLen, 259);
  EXPECT_EQ(env.edits.at(3).limitLen, 0);
}

// Positions and sizes far outside any window would overflow the drawing code's sums (x + w)
// and pixel counts: every element's geometry is brought into range as it is read.
TEST_F(LayoutTest, HostileGeometryIsBroughtIntoRange) {
  const struct {
    const char* text;
    int position;  // X, Y, PX, PY
    int size;      // W, H
  } cases[] = {{"2147483647", 16384, 16384},
               {"99999999999", 16384, 16384},
               {"16385", 16384, 16384},
               {"16384", 16384, 16384},
               {"782", 782, 782},
               {"0", 0, 0},
               {"-2", -2, 0},
               {"-16384", -16384, 0},
               {"-16385", -16384, 0},
               {"-2147483648", -16384, 0},
               {"-99999999999", -16384, 0}};
  using Geometry = std::array<int, 4>;  // X, Y, W, H
  using Point = std::array<int, 2>;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string v = c.text;
    const std::string rect = " X='" + v + "' Y='" + v + "' W='" + v + "' H='" + v + "'";
    const std::string offset = " PX='" + v + "' PY='" + v + "'";
    // The same value is written into X, Y, W, H and, where present, PX and PY of each element kind
    // that has geometry.
    ASSERT_TRUE(Parse("<ENVIROMENT_SETTING><MSG" + rect + "/><VERSION" + rect + "/><REMEMBERID" +
                      rect + "/><PROGRASS1" + rect + offset + "/><BROWSER" + rect + "/><STATIC" +
                      rect + "/><EDIT ID='1'" + rect + "/><BTN ID='1'" + rect + offset +
                      "/><SITECONTROL1" + rect + "/></ENVIROMENT_SETTING>"));
    const Geometry placed{c.position, c.position, c.size, c.size};
    const Point at{c.position, c.position};
    EXPECT_EQ((Geometry{env.msg.x, env.msg.y, env.msg.w, env.msg.h}), placed);
    EXPECT_EQ((Geometry{env.version.x, env.version.y, env.version.w, env.version.h}), placed);
    // The remember-ID label, the button and the site list are compared by position only; for the
    // site list the width is checked separately below.
    EXPECT_EQ((Point{env.rememberIdLabel.x, env.rememberIdLabel.y}), at);
    const ProgressInfo& bar = env.progress1;
    EXPECT_EQ((Geometry{bar.x, bar.y, bar.w, bar.h}), placed);
    EXPECT_EQ((Point{bar.px, bar.py}), at);
    ASSERT_EQ(env.browsers.size(), 1u);
    const BrowserInfo& frame = env.browsers[0];
    EXPECT_EQ((Geometry{frame.x, frame.y, frame.w, frame.h}), placed);
    ASSERT_EQ(env.statics.size(), 1u);
    const StaticInfo& text = env.statics[0];
    EXPECT_EQ((Geometry{text.x, text.y, text.w, text.h}), placed);
    const EditInfo& edit = env.edits.at(1);
    EXPECT_EQ((Geometry{edit.x, edit.y, edit.w, edit.h}), placed);
    const ButtonInfo& button = env.buttons.at(1);
    EXPECT_EQ((Point{button.x, button.y}), at);
    EXPECT_EQ((Point{button.px, button.py}), at);
    // SITECONTROL1 fills the first of the shared site lists; sites is not reset between cases, so
    // each parse overwrites that list's geometry.
    const CSiteList& list = sites.lists[0];
    EXPECT_EQ((Point{list.x, list.y}), at);
    EXPECT_EQ(list.w, c.size);
  }
}

TEST_F(LayoutTest, HostileFontSizesAndIconIndexesAreBroughtIntoRange) {
  const struct {
    const char* text;
    int fontSize;
    int icon;
  } cases[] = {
      {"2147483647", 1024, 16384}, {"1025", 1024, 1025},     {"18", 18, 18}, {"-12", -12, 0},
      {"-1025", -1024, 0},         {"-2147483648", -1024, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string v = c.text;
    ASSERT_TRUE(Parse("<ENVIROMENT_SETTING><FONT ID='1' SIZE='" + v + "'/><LNIMAGE ICON='" + v +
                      "' TEXT='en'/></ENVIROMENT_SETTING>"));
    EXPECT_EQ(env.fonts.at(1).size, c.fontSize);
    ASSERT_EQ(env.lnImages.size(), 1u);
    EXPECT_EQ(env.lnImages[0].icon, c.icon);
  }
}

TEST_F(LayoutTest, ReadsTheSectionOfTheRegionOnly) {
  // Unsectioned elements apply to every region; SEA and ID hold region-specific content.
  const std::string xml =
      "<?xml version='1.0'?><!-- skin --><ENVIROMENT_SETTING>"
      "<BTN ID='1'/>"
      "<SEA><BTN ID='21' TEXT='FIND PASSWORD'/><STATIC TEXT='Download'/></SEA>"
      "<ID><BTN ID='21' TEXT='LUPA PASSWORD'/></ID>"
      "<PROGRASS1 IMG='g.png' PX='283'/><PROGRASS3 IMG='x.png'/><PROGRASSX/>"
      "</ENVIROMENT_SETTING>";
  struct Case {
    const char* region;
    const wchar_t* caption;  // of button 21; nullptr: absent
    std::size_t statics;
  } cases[] = {{"sea", L"FIND PASSWORD", 1},
               {"SEA", L"FIND PASSWORD", 1},
               {"id", L"LUPA PASSWORD", 0},
               {"de", nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    ASSERT_TRUE(Parse(xml, c.region));
    EXPECT_TRUE(env.buttons.contains(1));
    if (c.caption != nullptr) {
      EXPECT_EQ(env.buttons.at(21).text, c.caption);
    } else {
      EXPECT_FALSE(env.buttons.contains(21));
    }
    EXPECT_EQ(env.statics.size(), c.statics);
    // PROGRASS1 fills progress1, while neither PROGRASS3 nor PROGRASSX fills progress2.
    EXPECT_EQ(env.progress1.img, L"g.png");
    EXPECT_EQ(env.progress1.px, 283);
    EXPECT_TRUE(env.progress2.img.empty());
  }
  // Neither a region without a section nor the unknown PROGRASSX element raises a message box.
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LayoutTest, RepeatedIdsKeepTheFirstAndSayHowToMendIt) {
  ASSERT_TRUE(
      Parse("<ENVIROMENT_SETTING><BTN ID='2' TEXT='first'/><BTN ID='2' TEXT='second'/>"
            "<EDIT ID='15' TYPE='0'/><EDIT ID='15' TYPE='1'/>"
            "<FONT ID='1' SIZE='10'/><FONT ID='1' SIZE='18' BOLD='true'/></ENVIROMENT_SETTING>"));
  // For buttons and edits the first element with an ID wins and later ones are dropped.
  EXPECT_EQ(env.buttons.at(2).text, L"first");
  EXPECT_EQ(env.edits.at(15).type, 0);
  // A repeated FONT instead overwrites the earlier one, and it raises no box.
  EXPECT_EQ(env.fonts.at(1).size, 18);  // a later FONT replaces
  EXPECT_TRUE(env.fonts.at(1).bold);
  // One box for the repeated button and one for the repeated edit; both use the button wording.
  ASSERT_EQ(host.boxes.size(), 2u);
  for (const auto& box : host.boxes) {
    EXPECT_EQ(box.text,
              L"Button with the same ID has been detected in packed xml in Res.dat. Please "
              L"modify it with other ID");
    EXPECT_EQ(box.caption, L"PgEnvInfoParser::Parse");
    EXPECT_EQ(box.style, mb::kOk | mb::kIconError);
  }
}

TEST_F(LayoutTest, LanguageEntriesLoadTheirImageAndLanguage) {
  // A 1 × 4 RGB image, so the loaded image's height shows it was decoded.
  files.files["list_en.png"] =
      testing_support::MakePng({.width = 1, .height = 4, .rows = std::string(12, '\x20')});
  ASSERT_TRUE(Parse(
      "<ENVIROMENT_SETTING><LNIMAGE ICON='0' IMG='list_en.png' TEXT='sea'/>"
      "<LNIMAGE ICON='4' IMG='missing.png' TEXT='ID'/><LNIMAGE TEXT='xx'/></ENVIROMENT_SETTING>"));
  ASSERT_EQ(env.lnImages.size(), 3u);
  // TEXT maps to a language number through the parser's own table; "sea" and "ID" get distinct
  // numbers and an unknown name like "xx" gets 1.
  EXPECT_EQ(env.lnImages[0].language, 5);
  ASSERT_NE(env.lnImages[0].image, nullptr);
  EXPECT_EQ(env.lnImages[0].image->height, 4);
  EXPECT_EQ(env.lnImages[1].icon, 4);
  EXPECT_EQ(env.lnImages[1].language, 7);
  // A missing image file leaves image null but the entry is still kept.
  EXPECT_EQ(env.lnImages[1].image, nullptr);
  EXPECT_EQ(env.lnImages[2].language, 1);
}

TEST_F(LayoutTest, FailuresSayWhatFailed) {
  // Well-formed, but the XML parser would recurse 100000 levels deep.
  std::string deep;
  // Well-formed nesting 100000 deep, refused before parsing so the parser never recurses that far.
  for (int i = 0; i < 100000; ++i) deep += "<SEA>";
  for (int i = 0; i < 100000; ++i) deep += "</SEA>";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    const wchar_t* text;  // of the one message box; nullptr: none
    const wchar_t* caption;
  } cases[] = {
      {"missing", std::nullopt, L"Load failed for Res.zip", L"LoadFromPack"},
      {"empty", "", nullptr, nullptr},
      {"not XML", "<ENVIROMENT_SETTING><BTN></ENVIROMENT_SETTING>",
       L"Cannot load packed xml in Res.dat", L"PgEnvInfoParser::ParseFromPack"},
      {"nested too deep", deep, L"Cannot load packed xml in Res.dat",
       L"PgEnvInfoParser::ParseFromPack"},
      {"larger than a layout can be",
       "<ENVIROMENT_SETTING>" + std::string(PgEnvInfoParser::kMaxLayoutBytes, ' ') +
           "</ENVIROMENT_SETTING>",
       L"Cannot load packed xml in Res.dat", L"PgEnvInfoParser::ParseFromPack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.boxes.clear();
    files.files.clear();
    // A null file leaves the store empty, which exercises the missing-file path.
    if (c.file) files.files["layout.xml"] = *c.file;
    env = PgEnvInfo{};
    PgEnvInfoParser parser(files, host, sites);
    EXPECT_FALSE(parser.ParseFromPack("layout.xml", env, "sea"));
    if (c.text == nullptr) {
      EXPECT_TRUE(host.boxes.empty());
      continue;
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_EQ(host.boxes[0].caption, c.caption);
  }
}

TEST_F(LayoutTest, SiteListsPageThroughTheirSitesAndShareTheSelection) {
  // Five site buttons in a 200-wide list at (10, 20); seven sites follow, so the list pages.
  std::string list1 = "<SITECONTROL1 X='10' Y='20' W='200' BTN_COUNT='5'>";
  for (int id = 101; id <= 105; ++id) {
    list1 += "<BTN ID='" + std::to_string(id) + "' TYPE='0' STATE_CNT='4' IMG='site.png'/>";
  }
  // The navigation buttons get their own types regardless of TYPE; the OTHER element is ignored.
  list1 += "<PREV_BTN ID='110' TYPE='3'/><NEXT_BTN ID='111'/><OTHER/>";
  for (int idx = 1; idx <= 7; ++idx) {
    list1 += "<SITE IDX='" + std::to_string(idx) + "' NAME='Site" + std::to_string(idx) +
             "' IP='10.0.0." + std::to_string(idx) + "' PORT='7000'/>";
  }
  // A second IDX 1 that must not replace the first.
  list1 += "<SITE IDX='1' NAME='again' IP='x' PORT='1'/></SITECONTROL1>";
  const std::string list2 =
      "<SITECONTROL2 BTN_COUNT='3'><BTN ID='201'/><BTN ID='202'/><BTN ID='203'/>"
      "<SITE IDX='9' NAME='Nine' IP='10.0.0.9' PORT='7100'/></SITECONTROL2>";
  ASSERT_TRUE(Parse("<ENVIROMENT_SETTING>" + list1 + list2 + "</ENVIROMENT_SETTING>"));

  CSiteList& first = sites.lists[0];
  EXPECT_EQ(std::tie(first.x, first.y, first.w, first.btnCount), std::make_tuple(10, 20, 200, 5));
  EXPECT_EQ(first.buttons.size(), 5u);
  EXPECT_EQ(first.buttons.at(101).stateCount, 4);
  // PREV_BTN becomes type 11 despite TYPE='3', and NEXT_BTN becomes type 12.
  EXPECT_EQ(first.previousButton->type, 11);
  EXPECT_EQ(first.nextButton->type, 12);
  EXPECT_EQ(first.sites.size(), 7u);
  EXPECT_EQ(first.sites.at(1).name, "Site1");  // a repeated IDX is ignored
  // allSites holds the seven sites of the first list plus Nine, but not the repeated IDX.
  EXPECT_EQ(sites.allSites.size(), 8u);
  ASSERT_TRUE(sites.selected.has_value());
  EXPECT_EQ(sites.selected->name, "Site1");  // the first site read

  EXPECT_TRUE(sites.IsSelectedSiteButton(101));
  EXPECT_FALSE(sites.IsSelectedSiteButton(102));
  // The page limit is the number of sites minus the number of buttons: 7 − 5 = 2.
  EXPECT_EQ(first.PageLimit(), 2);
  // Four steps forward stop at the limit, so firstShown ends at 2 and button 101 shows site 3
  // while 105 shows site 7.
  for (int i = 0; i < 4; ++i) first.NextPage();
  EXPECT_EQ(first.firstShown, 2);
  EXPECT_EQ(first.buttonSites.at(101), 3);
  EXPECT_EQ(first.buttonSites.at(105), 7);
  // Site1 is now off the page, so no button of the first list shows the selected site.
  EXPECT_FALSE(sites.IsSelectedSiteButton(101));
  first.PreviousPage();
  first.PreviousPage();
  // Stepping back stops at 0, which returns Site1 to button 101.
  first.PreviousPage();
  EXPECT_EQ(first.firstShown, 0);
  EXPECT_TRUE(sites.IsSelectedSiteButton(101));

  const CSiteList& second = sites.lists[1];
  EXPECT_EQ(second.PageLimit(), 0);  // fewer sites than buttons: all shown from the first
  EXPECT_EQ(second.buttonSites.at(201), 9);
  // With one site and three buttons, buttons left without a site map to kNoSite.
  EXPECT_EQ(second.buttonSites.at(202), CSiteList::kNoSite);
  EXPECT_FALSE(sites.IsSelectedSiteButton(201));  // Nine is not the selected site
}

}  // namespace
