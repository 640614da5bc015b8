#pragma once

// The parameters a row of a layout is written with.

#include <chrono>

#include "loading/sql_params.hpp"
#include "model/layout.hpp"

namespace tarnwick {

// Adds a member's value as its column receives it: integers as binary bigints, text as it is,
// floats as the decimal of the shortest text that reads back as the same double (32-bit floats
// widened first), the date and time types as their database text, row stamps as time stamps
// with zone (unset ones as batch_time). Returns whether a text held a NUL character, which is
// sent as U+FFFD.
bool AddColumnParam(SqlParams& params, const FieldValue& value,
                    std::chrono::system_clock::time_point batch_time);

// The same as an element of the column's array, for statements that carry a column of many rows
// as one parameter.
bool AddColumnElement(SqlArray& column, const FieldValue& value,
                      std::chrono::system_clock::time_point batch_time);

// The element type of the array that carries a member's column.
SqlArray::Element ArrayElement(ValueKind kind);

// Whether the member has a column that the system writes (all but the identity "id").
inline bool IsWritten(const Member& member) {
    return member.kind != ValueKind::identity;
}

}  // namespace tarnwick
