#pragma once

// Decoding the records of one record type into rows of its layout.

#include <functional>
#include <span>
#include <string_view>

#include "model/layout.hpp"
#include "model/packed_rows.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Decodes the records, one row per record, in the given order, packing each row as it is made.
//
// Each row starts with every member at its zero value. Each key of a record goes to the member
// whose source key equals it exactly, or else to the first member, in layout order, whose
// source key equals it when ASCII letter case is ignored; a key that matches no member is skipped
// with its value. Keys are applied in the record's key order, so of two keys that reach one member
// the later wins. The value is stored by the member's kind (StoreMemberValue).
//
// The first value that does not suit its member rejects all the records. The error names the
// layout, the record (counted from 1), the key and member, and the value.
Result<PackedRows> DecodeRecords(const Layout& layout,
                                 std::span<const std::reference_wrapper<const Record>> records);

// The index of the member that a record key fills, by the rule above, or -1 when none does.
int MatchMember(const Layout& layout, std::string_view key);

}  // namespace tarnwick
