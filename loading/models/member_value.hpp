#pragma once

// How one JSON value of a record becomes the value of a layout member, by the member's kind.

#include <cstdint>
#include <string_view>

#include "loading/models/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// A JSON value met under a record key.
struct JsonValue {
    enum class Shape { null, boolean, integer, unsigned_integer, floating, string, object, array };
    Shape shape = Shape::null;
    // For a string its text (unescaped); for the other scalars their JSON token; empty for an
    // object or an array.
    std::string_view text;
    std::uint64_t unsigned_value = 0;  // for Shape::unsigned_integer
};

// Stores the value into `value` by the member's kind:
//  - text takes a JSON string and leaves a JSON null alone; anything else is a mismatch;
//  - the numeric kinds take a JSON string holding the number (see ReadQuotedNumber);
//  - the four time types read the raw JSON token through their own UnmarshalJSON;
//  - the identity takes only an unsigned JSON integer, the stamps only an RFC 3339 string.
// The error says what is wrong with the value; the caller names the layout, record and key.
Status StoreMemberValue(const Member& member, const JsonValue& json, FieldValue& value);

}  // namespace tarnwick
