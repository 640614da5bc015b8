#pragma once

// For tests: a row written back as a record of text, one key per member that holds more than its
// zero value or NULL, so that expected rows can be written as the legacy API sent them.

#include <fmt/format.h>

#include <variant>

#include "model/layout.hpp"
#include "model/record.hpp"
#include "tests/support/row_packing.hpp"

namespace tarnwick {

inline std::string FieldText(const FieldValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<Held, Stamp>) {
                return held ? fmt::format("{}", held->time_since_epoch().count()) : "";
            } else if constexpr (std::is_arithmetic_v<Held>) {
                return fmt::format("{}", held);
            } else if constexpr (std::is_same_v<Held, std::monostate>) {
                return "";
            } else {
                return held.Value();
            }
        },
        value);
}

inline Record RowAsRecord(const Layout& layout, const Row& row) {
    Record record;
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        // A NULL, like a zero value, is no value the legacy API sent.
        if (!(row.values[i] == ZeroValue(layout.members[i].kind)) &&
            !std::holds_alternative<std::monostate>(row.values[i])) {
            record.emplace(std::string(layout.members[i].source_key),
                           RecordValue{FieldText(row.values[i])});
        }
    }
    return record;
}

inline std::vector<Record> RowsAsRecords(const ParsedResponse& parsed) {
    std::vector<Record> records;
    for (const LayoutRows& rows : parsed.rows) {
        for (const Row& row : UnpackedRows(rows.rows)) {
            records.push_back(RowAsRecord(*rows.layout, row));
        }
    }
    return records;
}

}  // namespace tarnwick
