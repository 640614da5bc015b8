/*
 * Turns one field value of a row into a database value, either as a statement parameter or as an
 * element of an array that carries a column. Both entry points go through one template, which
 * picks the call by the type the variant holds at run time. ArrayElement chooses the element type
 * from the member's kind alone, so its table has to agree with the calls the template makes for
 * values of that kind.
 */
#include "loading/column_values.hpp"

#include <type_traits>

namespace tarnwick {

namespace {

// Adds the value to `to`, a SqlParams or a SqlArray, which take the same forms.
template <class Values>
bool AddValue(Values& to, const FieldValue& value,
              std::chrono::system_clock::time_point batch_time) {
    bool nul = false;
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // The text is added either way; the flag only tells the caller.
                nul = held.find('\0') != std::string::npos;
                to.Text(held);
            } else if constexpr (std::is_same_v<T, double>) {
                to.Float(held);
            } else if constexpr (std::is_same_v<T, float>) {
                // Widening keeps the float's exact value, so 0.1f goes out as 0.10000000149011612
                // and not as 0.1.
                to.Float(static_cast<double>(held));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                to.Integer(held);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                to.Integer(static_cast<std::int64_t>(held));
            } else if constexpr (std::is_same_v<T, Stamp>) {
                // Rows added with the same batch_time share one stamp wherever their own is unset.
                to.Timestamp(held.value_or(batch_time));
            } else if constexpr (std::is_same_v<T, std::monostate>) {
                to.Null();
            } else if constexpr (std::is_same_v<Values, SqlParams>) {
                // What is left are types with a Value() text; a new variant type without one stops
                // the build here.
                to.TimeText(held.Value());
            } else {
                to.Text(held.Value());  // the column is text
            }
        },
        value);
    return nul;
}

}  // namespace

bool AddColumnParam(SqlParams& params, const FieldValue& value,
                    std::chrono::system_clock::time_point batch_time) {
    return AddValue(params, value, batch_time);
}

bool AddColumnElement(SqlArray& column, const FieldValue& value,
                      std::chrono::system_clock::time_point batch_time) {
    return AddValue(column, value, batch_time);
}

SqlArray::Element ArrayElement(ValueKind kind) {
    switch (kind) {
        case ValueKind::float64:
        case ValueKind::float32:
        case ValueKind::float8:
            return SqlArray::Element::numeric;
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
        case ValueKind::int64:
        case ValueKind::int32:
        case ValueKind::identity:
            return SqlArray::Element::bigint;
        case ValueKind::instant:
        case ValueKind::timestamptz:
            return SqlArray::Element::timestamptz;
        case ValueKind::boolean:
        case ValueKind::date:
        case ValueKind::jsonb:
        case ValueKind::text:
        case ValueKind::elexon_time:
        case ValueKind::elexon_time_without_seconds:
        case ValueKind::elexon_date:
        case ValueKind::elexon_clock_time:
            return SqlArray::Element::text;
    }
    // Reached by a kind not listed above; with no default in the switch, compilers can warn about
    // a missing one.
    return SqlArray::Element::text;
}

}  // namespace tarnwick
