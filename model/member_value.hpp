#pragma once

// How the value under one record key becomes the value of a layout member, by the member's kind.

#include "model/layout.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Stores `value` into `field` by the member's kind:
//  - text takes the element's text;
//  - the numeric kinds read the text as a number (see ReadQuotedNumber);
//  - the four time types read the text with their own layouts (ElexonValue::ReadText);
//  - the identity takes no record value; the stamps take an RFC 3339 text.
// A nested or repeated element is a mismatch for every kind. The error says what is wrong with
// the value; the caller names the layout, record and key.
Status StoreMemberValue(const Member& member, const RecordValue& value, FieldValue& field);

// The same for a value given as text.
Status StoreMemberText(const Member& member, std::string_view text, FieldValue& field);

}  // namespace tarnwick
