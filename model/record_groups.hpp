#pragma once

// The records of one response, grouped by the record type they name.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace tarnwick {

// The records of each record type, each list in input order.
using RecordGroup = std::vector<std::reference_wrapper<const Record>>;
using RecordsGroupedByType = std::map<std::string, RecordGroup, std::less<>>;

// Groups by the text under the key "recordType" (exact key). Records without that key, or whose
// entry is not text, belong to no group.
RecordsGroupedByType GroupByRecordType(std::span<const Record> records);

}  // namespace tarnwick
