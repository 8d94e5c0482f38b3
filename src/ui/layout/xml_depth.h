#pragma once
// A quick bound on the element nesting of an XML text, checked before the text reaches the XML
// parser, which descends one level of recursion per level of nesting.

#include <cstddef>
#include <string_view>

// The deepest element nesting in `xml`, counting start tags up to their end tags. Comments,
// CDATA sections, declarations and processing instructions are skipped, quoted attribute values
// may hold ">". Tags that are never closed count as open to the end, so malformed text never
// reads shallower than the parser would see it.
std::size_t XmlNestingDepth(std::string_view xml);
