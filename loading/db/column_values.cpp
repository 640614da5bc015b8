#include "loading/db/column_values.hpp"

#include <type_traits>

namespace tarnwick {

SqlParam ColumnParam(FieldValue value, std::chrono::system_clock::time_point batch_time) {
    return std::visit(
        [&](auto& held) -> SqlParam {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return SqlParam::Text(std::move(held));
            } else if constexpr (std::is_same_v<T, double>) {
                return SqlParam::Float(held);
            } else if constexpr (std::is_same_v<T, float>) {
                return SqlParam::Float(static_cast<double>(held));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return SqlParam::Integer(held);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return SqlParam::Integer(static_cast<std::int64_t>(held));
            } else if constexpr (std::is_same_v<T, Stamp>) {
                return SqlParam::Timestamp(held.value_or(batch_time));
            } else {
                return SqlParam::TimeText(held.Value());
            }
        },
        value);
}

}  // namespace tarnwick
