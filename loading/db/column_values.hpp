#pragma once

// The parameters a row of a layout is written with.

#include <chrono>

#include "loading/db/sql_params.hpp"
#include "model/layout.hpp"

namespace tarnwick {

// Adds a member's value as its column receives it: integers as binary bigints, text as it is,
// floats as the decimal of the shortest text that reads back as the same double (32-bit floats
// widened first), the date and time types as their database text, row stamps as time stamps
// with zone (unset ones as batch_time).
void AddColumnParam(SqlParams& params, const FieldValue& value,
                    std::chrono::system_clock::time_point batch_time);

// Whether the member has a column that the system writes (all but the identity "id").
inline bool IsWritten(const Member& member) {
    return member.kind != ValueKind::identity;
}

}  // namespace tarnwick
