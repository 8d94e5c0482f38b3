#pragma once
// What an XML text needs before it reaches the XML parser (TinyXML): a bound on its element
// nesting, as the parser descends one level of recursion per level of nesting, and room for the
// parser's reads past the text's end.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// The deepest element nesting the parser reaches in `xml`: the elements whose content it is
// reading at once, up to the point where it stops (at the end, or at its first error). The count
// takes the parser's own steps, so no markup reads shallower here than in the parser. Counting
// ends once the depth passes `limit`, returning limit + 1.
std::size_t XmlNestingDepth(std::string_view xml,
                            std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// In UTF-8 mode (after an XML declaration) the parser steps over a whole multi-byte character,
// whose length the lead byte tells, without looking for the terminator among its bytes: a text
// that ends inside such a character is read up to three bytes past its terminator. The parser is
// given `xml` followed by this many zero bytes, so that every such step lands on one.
inline constexpr std::size_t kXmlParserPadding = 4;
std::string XmlParserText(std::string_view xml);
