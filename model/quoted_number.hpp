#pragma once

// Numbers that a record carries as text ("7", "-12.50"): the one way every numeric member is read.

#include <string_view>

#include "model/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Reads the text of a quoted number into `value` by the member's kind (float64, float32, int8,
// uint8, int16 or int64).
//
// The text starts with a minus sign or a digit and holds plain decimal notation, without blanks,
// plus sign or separators. Floats may have a fraction and an exponent; a 32-bit float is rounded
// to the nearest single-precision value, and a value too large for its kind is an error (one too
// small to represent becomes zero). Integers are read as integer text only, so "1.5" and "1e3"
// are both refused, and must lie within the kind's range.
//
// The exact text "null" leaves `value` as it is. On error `value` is unchanged and the error
// names the text and the kind.
Status ReadQuotedNumber(ValueKind kind, std::string_view text, FieldValue& value);

}  // namespace tarnwick
