#pragma once

#include <string_view>

#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Reads a UTF-8 XML document into a Record with one entry: the root element's local name and
// the root's value. Only the root element is read; what follows its end tag is never examined.
//
// An element without attributes or children gives its text, trimmed of tab, CR, backspace, LF
// and space; any other element gives a Record of "-attribute" texts, child values and its own
// trimmed text under "#text". A name met more than once in one element holds a list of values
// in document order. Namespace prefixes are dropped. No DTD or external entity is ever loaded,
// and entity declarations are refused.
//
// Errors: "EOF" when the document holds no element; otherwise
// "XML syntax error on line N: <description>".
Result<Record> ReadXmlDocument(std::string_view document);

}  // namespace tarnwick
