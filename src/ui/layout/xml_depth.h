#pragma once
// What an XML text needs before it reaches the XML parser (TinyXML): a quick bound on its element
// nesting, as the parser descends one level of recursion per level of nesting, and room for the
// parser's reads past the text's end.

#include <cstddef>
#include <string>
#include <string_view>

// The deepest element nesting in `xml`, counting start tags up to their end tags. Comments and
// CDATA sections are skipped; an element's quoted attribute values may hold ">". Tags that are
// never closed count as open to the end, so malformed text never reads shallower than the parser
// would see it. Declarations and other "<?" or "<!" markup end at their first ">", as the parser
// ends them; when a quoted value would put that end elsewhere, what the parser makes of the rest
// cannot be told from here, and the result is kUnknownNesting, deeper than any limit.
inline constexpr std::size_t kUnknownNesting = static_cast<std::size_t>(-1);
std::size_t XmlNestingDepth(std::string_view xml);

// In UTF-8 mode (after an XML declaration) the parser steps over a whole multi-byte character,
// whose length the lead byte tells, without looking for the terminator among its bytes: a text
// that ends inside such a character is read up to three bytes past its terminator. The parser is
// given `xml` followed by this many zero bytes, so that every such step lands on one.
inline constexpr std::size_t kXmlParserPadding = 4;
std::string XmlParserText(std::string_view xml);
