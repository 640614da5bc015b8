#pragma once

// Decoding a group of records, re-encoded as a JSON array of objects, into rows of one layout.

#include <string_view>
#include <vector>

#include "loading/models/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Decodes the array in one pass over the text, one row per object, in array order.
//
// Each object starts as a row of zero values. Each of its keys goes to the member whose JSON key
// equals it exactly, or else to the first member, in layout order, whose JSON key equals it when
// ASCII letter case is ignored; a key that matches no member is skipped with its value. Keys are
// applied in document order, so of two keys that reach one member the later wins. The value is
// stored by the member's kind (StoreMemberValue).
//
// The first error (invalid JSON, a text that is not an array of objects, a value that does not
// suit its member) rejects the whole array. Its text names the layout, the record (counted from
// 1), the key and member, and the value.
Result<std::vector<Row>> DecodeRecords(const Layout& layout, std::string_view json_text);

// The index of the member that a record key fills, by the rule above, or -1 when none does.
int MatchMember(const Layout& layout, std::string_view key);

}  // namespace tarnwick
