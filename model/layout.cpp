/*
 * Settles what each ValueKind means for a row: which variant alternative holds it, whether it is
 * read as a number, and what messages call it. WithHeldType alone picks the alternative, and both
 * ZeroValue and ZeroRow go through it, so a single zero and the same member's zero in a row cannot
 * differ in type. IsNumericKind and DescribeKind serve the code that stores record text into
 * members.
 */
#include "model/layout.hpp"

namespace tarnwick {

namespace {

// Calls `make` with the in-place tag of the alternative that holds a member of the kind.
template <class Make>
decltype(auto) WithHeldType(ValueKind kind, Make&& make) {
    // The return type is deduced once for all branches, so `make` has to return the same type for
    // every tag: FieldValue in ZeroValue, void in ZeroRow.
    switch (kind) {
        case ValueKind::text:
            return make(std::in_place_type<std::string>);
        case ValueKind::float64:
        case ValueKind::float8:
            return make(std::in_place_type<double>);
        case ValueKind::float32:
            return make(std::in_place_type<float>);
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
        case ValueKind::int64:
        case ValueKind::int32:
            // Integers of every width, signed or not, share the int64_t alternative returned after
            // the switch; a uint8 zero is therefore an int64_t 0.
            break;
        case ValueKind::boolean:
        case ValueKind::date:
        case ValueKind::timestamptz:
        case ValueKind::jsonb:
            // These kinds have no alternative of their own here, so their zero is the empty
            // monostate.
            return make(std::in_place_type<std::monostate>);
        case ValueKind::identity:
            return make(std::in_place_type<std::uint64_t>);
        case ValueKind::instant:
            return make(std::in_place_type<Stamp>);
        case ValueKind::elexon_time:
            return make(std::in_place_type<ElexonTime>);
        case ValueKind::elexon_time_without_seconds:
            return make(std::in_place_type<ElexonTimeWithoutSeconds>);
        case ValueKind::elexon_date:
            return make(std::in_place_type<ElexonDate>);
        case ValueKind::elexon_clock_time:
            return make(std::in_place_type<ElexonClockTime>);
    }
    return make(std::in_place_type<std::int64_t>);
}

}  // namespace

FieldValue ZeroValue(ValueKind kind) {
    return WithHeldType(kind, [](auto type) { return FieldValue(type); });
}

// Identity is left out although it is held as an unsigned integer: StoreMemberText must reach its
// own branch for it, which refuses the value.
bool IsNumericKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::float64:
        case ValueKind::float32:
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
        case ValueKind::int64:
        case ValueKind::int32:
        case ValueKind::float8:
            return true;
        default:
            return false;
    }
}

Row ZeroRow(const Layout& layout) {
    Row row;
    row.values.reserve(layout.members.size());
    // One value per member in member order, so values[i] belongs to members[i].
    for (const Member& member : layout.members) {
        // Made in place: a zero value returned and then moved in costs a visit of the variant.
        WithHeldType(member.kind, [&](auto type) { row.values.emplace_back(type); });
    }
    return row;
}

std::string_view DescribeKind(ValueKind kind) {
    // The phrases carry their article because callers set them straight into a sentence, such as
    // "expected a 32-bit float in a JSON string".
    switch (kind) {
        case ValueKind::text:
            return "text";
        case ValueKind::float64:
            return "a 64-bit float";
        case ValueKind::float32:
            return "a 32-bit float";
        case ValueKind::int8:
            return "an 8-bit signed integer";
        case ValueKind::uint8:
            return "an 8-bit unsigned integer";
        case ValueKind::int16:
            return "a 16-bit signed integer";
        case ValueKind::int64:
            return "a 64-bit signed integer";
        case ValueKind::identity:
            return "the row identity";
        case ValueKind::instant:
            return "a row stamp";
        case ValueKind::elexon_time:
            return "an ElexonTime";
        case ValueKind::elexon_time_without_seconds:
            return "an ElexonTimeWithoutSeconds";
        case ValueKind::elexon_date:
            return "an ElexonDate";
        case ValueKind::elexon_clock_time:
            return "an ElexonClockTime";
        case ValueKind::int32:
            return "a 32-bit signed integer";
        case ValueKind::float8:
            return "a double";
        case ValueKind::boolean:
            return "a boolean";
        case ValueKind::date:
            return "a date";
        case ValueKind::timestamptz:
            return "a date-time";
        case ValueKind::jsonb:
            return "JSON";
    }
    return "a value";
}

}  // namespace tarnwick
