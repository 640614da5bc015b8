/*
 * Adds one field value to a statement's parameters, choosing the call by the type the variant
 * holds at run time. An unset row stamp takes the caller's batch_time, and an empty variant
 * becomes a database null.
 */
#include "loading/db/column_values.hpp"

#include <type_traits>

namespace tarnwick {

bool AddColumnParam(SqlParams& params, const FieldValue& value,
                    std::chrono::system_clock::time_point batch_time) {
    bool nul = false;
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::string>) {
                nul = held.find('\0') != std::string::npos;
                params.Text(held);
            } else if constexpr (std::is_same_v<T, double>) {
                params.Float(held);
            } else if constexpr (std::is_same_v<T, float>) {
                // Widening is exact: 0.5f stays 0.5, while 0.1f becomes 0.10000000149011612.
                params.Float(static_cast<double>(held));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                params.Integer(held);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                params.Integer(static_cast<std::int64_t>(held));
            } else if constexpr (std::is_same_v<T, Stamp>) {
                params.Timestamp(held.value_or(batch_time));
            } else if constexpr (std::is_same_v<T, std::monostate>) {
                params.Null();
            } else {
                // The remaining types need a Value(); a new one without it fails to compile here.
                params.TimeText(held.Value());
            }
        },
        value);
    return nul;
}

}  // namespace tarnwick
