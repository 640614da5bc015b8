/*
 * Groups a response's records by type, finds each type's layout and decodes the group into rows. A
 * type without a layout or a group that fails to decode is noted in the result, and the loop goes
 * on.
 */
#include "model/record_rows.hpp"

#include "model/record_decoder.hpp"
#include "model/record_groups.hpp"
#include "model/registry.hpp"

namespace tarnwick {

ParsedResponse RowsOfRecords(std::string service, std::span<const Record> records) {
    ParsedResponse parsed{.service = std::move(service), .item_count = records.size()};
    for (const auto& [record_type, group] : GroupByRecordType(records)) {
        const Layout* layout = FindLayout(record_type);
        if (layout == nullptr) {
            parsed.unknown_types.push_back(record_type);
            continue;
        }
        Result<PackedRows> rows = DecodeRecords(*layout, group);
        if (rows) {
            parsed.rows.push_back(LayoutRows{layout, std::move(rows).value()});
        } else {
            // The rows stay empty, as the error takes the place of the whole group.
            parsed.rows.push_back(LayoutRows{layout, {}, rows.error()});
        }
    }
    return parsed;
}

}  // namespace tarnwick
