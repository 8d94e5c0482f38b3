#pragma once
// What an XML text needs before it reaches the XML parser (TinyXML): bounds on what would cost
// the parser its stack or its time, and room for the parser's reads past the text's end.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// How far the parser's reading of a text goes in the two ways that cost it more than the text's
// length: element nesting (the parser recurses once per level, on the stack) and attributes in
// one element (it compares each new attribute's name with all the element's earlier ones, so the
// time grows with the square of their count: 90,000 attributes in 1 MiB take it 20 s).
struct XmlExtent {
  std::size_t nesting = 0;     // the most elements whose content it reads at once
  std::size_t attributes = 0;  // the most attributes in one element
};

// The extent of `xml` as the parser reads it, up to where it stops (at the end, or at its first
// error). The measure takes the parser's own steps, so no markup reads as less here than in the
// parser. Measuring ends once either figure passes its limit, which it then exceeds by one.
inline constexpr std::size_t kNoXmlLimit = std::numeric_limits<std::size_t>::max() - 1;
XmlExtent MeasureXml(std::string_view xml, XmlExtent limits = {kNoXmlLimit, kNoXmlLimit});

// Whether the parser may be given `xml`: nested at most `maxNesting` deep, and with no element
// of more than kMaxXmlAttributes attributes.
inline constexpr std::size_t kMaxXmlAttributes = 256;
bool XmlFitsParser(std::string_view xml, std::size_t maxNesting);

// In UTF-8 mode (after an XML declaration) the parser steps over a whole multi-byte character,
// whose length the lead byte tells, without looking for the terminator among its bytes: a text
// that ends inside such a character is read up to three bytes past its terminator. The parser is
// given `xml` followed by this many zero bytes, so that every such step lands on one.
inline constexpr std::size_t kXmlParserPadding = 4;
std::string XmlParserText(std::string_view xml);
