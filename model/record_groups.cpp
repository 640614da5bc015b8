/*
 * Sorts records into lists by the text of their "recordType" entry.
 */
#include "model/record_groups.hpp"

namespace tarnwick {

RecordsGroupedByType GroupByRecordType(std::span<const Record> records) {
    RecordsGroupedByType groups;
    for (const Record& record : records) {
        auto type = record.find("recordType");
        if (type == record.end() || !type->second.IsText()) {
            continue;
        }
        auto group = groups.find(type->second.Text());
        if (group == groups.end()) {
            group = groups.try_emplace(type->second.Text()).first;
        }
        // Only a reference is kept, so the caller's records must outlive the groups.
        group->second.push_back(std::cref(record));
    }
    return groups;
}

}  // namespace tarnwick
