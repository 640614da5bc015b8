#include "model/record_rows.hpp"

#include "model/record_decoder.hpp"
#include "model/record_groups.hpp"
#include "model/registry.hpp"

namespace tarnwick {

ParsedData RowsOfRecords(std::string service, std::span<const Record> records) {
    ParsedData parsed{.ServiceName = std::move(service), .ItemCount = records.size()};
    for (const auto& [recordType, group] : GroupByRecordType(records)) {
        const Layout* layout = FindLayout(recordType);
        if (layout == nullptr) {
            parsed.UnknownTypes.push_back(recordType);
            continue;
        }
        Result<PackedRows> rows = DecodeRecords(*layout, group);
        if (rows) {
            parsed.Rows.push_back(LayoutRows{layout, std::move(rows).value()});
        } else {
            parsed.Rows.push_back(LayoutRows{layout, {}, rows.error()});
        }
    }
    return parsed;
}

}  // namespace tarnwick
