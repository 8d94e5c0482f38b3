#include "ui/layout/xml_guard.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Walks a text as TiXmlDocument::Parse does, with a loop and a stack of end tags where the
// parser's element reading recurses. Every other step (white space, names, attributes, texts,
// comments, declarations, unknown markup, telling them apart) is the parser's own code, called
// here on the same text, so each step ends where the parser's ends. A hand-written guess at the
// parser's reading was fooled, more than once, by markup that the parser reads otherwise.
class XmlProbe : public TiXmlNode {
 public:
  XmlProbe() : TiXmlNode(TINYXML_UNKNOWN) {}

  XmlExtent Measure(const char* p, XmlExtent limits);

  // TiXmlNode's interface: the probe is never part of a document.
  const char* Parse(const char*, TiXmlParsingData*, TiXmlEncoding) override { return nullptr; }
  void Print(FILE*, int) const override {}
  TiXmlNode* Clone() const override { return nullptr; }
  bool Accept(TiXmlVisitor*) const override { return false; }
  void StreamIn(std::istream*, std::string*) override {}

 private:
  struct StartTag {
    const char* after = nullptr;  // null: the parser stops here (an error, or past the limit)
    bool empty = false;           // "<name/>": no content to descend into
    std::string endTag;           // "</name", as the parser matches it
    std::size_t attributes = 0;
  };
  static StartTag ReadStartTag(const char* p, TiXmlEncoding encoding, std::size_t maxAttributes);
  static void UpdateEncoding(const TiXmlNode& node, TiXmlEncoding& encoding);
};

// As TiXmlElement::Parse up to the end of the start tag.
XmlProbe::StartTag XmlProbe::ReadStartTag(const char* p, TiXmlEncoding encoding,
                                          std::size_t maxAttributes) {
  StartTag tag;
  p = SkipWhiteSpace(p, encoding);
  if (p == nullptr || *p != '<') return tag;
  p = SkipWhiteSpace(p + 1, encoding);
  std::string name;
  p = ReadName(p, &name, encoding);
  if (p == nullptr || *p == 0) return tag;
  std::set<std::string> attributeNames;
  for (;;) {
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p == 0) return tag;
    if (*p == '/') {
      if (p[1] != '>') return tag;
      tag.after = p + 2;
      tag.empty = true;
      return tag;
    }
    if (*p == '>') {
      tag.after = p + 1;
      tag.endTag = "</" + name;
      return tag;
    }
    TiXmlAttribute attribute;
    p = attribute.Parse(p, nullptr, encoding);
    // A repeated attribute is an error to the parser.
    if (p == nullptr || *p == 0 || !attributeNames.insert(attribute.NameTStr()).second) {
      return tag;
    }
    if (++tag.attributes > maxAttributes) return tag;
  }
}

// As TiXmlDocument::Parse: the first declaration of a document without a byte order mark
// decides the encoding of the rest.
void XmlProbe::UpdateEncoding(const TiXmlNode& node, TiXmlEncoding& encoding) {
  const TiXmlDeclaration* declaration = node.ToDeclaration();
  if (encoding != TIXML_ENCODING_UNKNOWN || declaration == nullptr) return;
  const char* name = declaration->Encoding();
  encoding = *name == 0 || StringEqual(name, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                     StringEqual(name, "UTF8", true, TIXML_ENCODING_UNKNOWN)
                 ? TIXML_ENCODING_UTF8
                 : TIXML_ENCODING_LEGACY;
}

XmlExtent XmlProbe::Measure(const char* p, XmlExtent limits) {
  TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
  if (std::string_view(p).starts_with("\xef\xbb\xbf")) encoding = TIXML_ENCODING_UTF8;
  const bool condensed = IsWhiteSpaceCondensed();
  std::vector<std::string> endTags;  // of the elements whose content is being read
  XmlExtent extent;
  const char* withWhiteSpace = p;
  p = SkipWhiteSpace(p, encoding);
  while (p != nullptr && *p != 0) {
    if (!endTags.empty() && *p != '<') {
      TiXmlText text("");
      p = text.Parse(condensed ? p : withWhiteSpace, nullptr, encoding);
    } else if (!endTags.empty() && StringEqual(p, "</", false, encoding)) {
      // The end of the innermost element's content: its end tag, or the parser's error.
      if (!StringEqual(p, endTags.back().c_str(), false, encoding)) break;
      p = SkipWhiteSpace(p + endTags.back().size(), encoding);
      if (p == nullptr || *p != '>') break;
      ++p;
      endTags.pop_back();
    } else {
      const std::unique_ptr<TiXmlNode> node(Identify(p, encoding));
      if (node == nullptr) break;
      if (node->ToElement() == nullptr) {
        p = node->Parse(p, nullptr, encoding);
        if (endTags.empty()) UpdateEncoding(*node, encoding);
      } else {
        StartTag tag = ReadStartTag(p, encoding, limits.attributes);
        extent.attributes = std::max(extent.attributes, tag.attributes);
        if (extent.attributes > limits.attributes) break;
        p = tag.after;
        if (p != nullptr && !tag.empty) {
          endTags.push_back(std::move(tag.endTag));
          extent.nesting = std::max(extent.nesting, endTags.size());
          if (extent.nesting > limits.nesting) break;
        }
      }
    }
    withWhiteSpace = p;
    // The document level always skips white space; element content only when condensing it.
    if (endTags.empty() || condensed) p = SkipWhiteSpace(p, encoding);
  }
  return extent;
}

}  // namespace

XmlExtent MeasureXml(std::string_view xml, XmlExtent limits) {
  XmlProbe probe;
  return probe.Measure(XmlParserText(xml).c_str(), limits);
}

bool XmlFitsParser(std::string_view xml, std::size_t maxNesting) {
  const XmlExtent extent = MeasureXml(xml, {maxNesting, kMaxXmlAttributes});
  return extent.nesting <= maxNesting && extent.attributes <= kMaxXmlAttributes;
}

std::string XmlParserText(std::string_view xml) {
  std::string text(xml);
  text.append(kXmlParserPadding, '\0');
  return text;
}
