#include "ui/layout/xml_depth.h"

#include <algorithm>

namespace {

// The position after `terminator` at or after `from`; the end of the text when it is missing.
std::size_t After(std::string_view xml, std::size_t from, std::string_view terminator) {
  const std::size_t at = xml.find(terminator, from);
  return at == std::string_view::npos ? xml.size() : at + terminator.size();
}

// The position of the ">" that closes the tag starting at `from`, skipping attribute values in
// quotes. Only a quote right after "=" opens a value, as in the parser; a stray quote cannot
// hide the tags behind it.
std::size_t TagEnd(std::string_view xml, std::size_t from) {
  char quote = 0;
  char previous = 0;  // the last character other than white space
  for (std::size_t i = from; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if ((c == '"' || c == '\'') && previous == '=') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') previous = c;
  }
  return xml.size();
}

bool StartsElementName(char c) {
  // Bytes beyond ASCII start a name in the parser's UTF-8 mode: counting them as elements can
  // only read deeper than the parser.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::size_t XmlNestingDepth(std::string_view xml) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      i = After(xml, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = After(xml, i + 9, "]]>");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      i = std::min(TagEnd(xml, i + 2) + 1, xml.size());
    } else if (rest.size() > 1 && StartsElementName(rest[1])) {
      const std::size_t end = TagEnd(xml, i + 1);
      const bool selfClosing = end < xml.size() && xml[end - 1] == '/';
      if (!selfClosing) deepest = std::max(deepest, ++depth);
      i = std::min(end + 1, xml.size());
    } else {
      // Declarations ("<?"), "<!" and other markup: the parser ends them at the first ">", even
      // inside quotes, where a quoted ">" would end them later. Which one it takes decides what
      // the rest of the text is, so such a text has no depth that can be told.
      const std::size_t end = std::min(xml.find('>', i + 1), xml.size());
      if (end != TagEnd(xml, i + 1)) return kUnknownNesting;
      i = std::min(end + 1, xml.size());
    }
  }
  return deepest;
}

std::string XmlParserText(std::string_view xml) {
  std::string text(xml);
  text.append(kXmlParserPadding, '\0');
  return text;
}
