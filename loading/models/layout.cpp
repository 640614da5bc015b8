/*
 * Builds rows of zero values from a layout and words the value kinds for error messages. ZeroRow
 * adds one value per member in member order, so a member's index is also the index of its value,
 * which the record decoder uses to store into a row.
 */
#include "loading/models/layout.hpp"

namespace tarnwick {

FieldValue ZeroValue(ValueKind kind) {
    return WithHeldType(kind, [](auto type) { return FieldValue(type); });
}

Row ZeroRow(const Layout& layout) {
    Row row;
    row.values.reserve(layout.members.size());
    for (const Member& member : layout.members) {
        AddZeroValue(row, member.kind);
    }
    return row;
}

// Each phrase carries its own article, to fit after "expected" or "is not" in a message.
std::string_view DescribeKind(ValueKind kind) {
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
    }
    // The switch has no default, so a compiler can warn of a kind added without a wording.
    return "a value";
}

}  // namespace tarnwick
