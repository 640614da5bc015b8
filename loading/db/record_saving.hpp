#pragma once

// The loading stage's entry: the records of one response, grouped by record type and saved side
// by side, one task per group.

#include <functional>
#include <map>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "loading/db/session.hpp"
#include "platform/error.hpp"
#include "transformation/unmarshal/record.hpp"

namespace tarnwick {

// The records of each record type, each list in input order.
using RecordGroup = std::vector<std::reference_wrapper<const Record>>;
using RecordsGroupedByType = std::map<std::string, RecordGroup, std::less<>>;

// Groups by the text under the key "recordType" (exact key). Records without that key, or whose
// entry is not text, belong to no group.
RecordsGroupedByType groupRecordsByRecordType(std::span<const Record> records);

// A group as a JSON array of objects: text as strings, nested records as objects, lists as
// arrays. Text that is not valid UTF-8 fails with "error marshalling objects: ...".
Result<std::string> RecordsToJson(const RecordGroup& records);

// Stores one group through its layout's Model. A record type without a layout prints its line
// and stores nothing, without error.
Status saveRecordsOfGivenTypeToDb(DbSession& db, std::string_view recordType,
                                  const RecordGroup& data);

// Saves every group of the response, side by side, and returns the error of the group that failed
// first in time. A failing group does not stop the others, and ctx does not interrupt the call:
// every group is saved or has failed when it returns.
Status SaveRecordsToDb(std::stop_token ctx, DbSession& db, std::span<const Record> data);

}  // namespace tarnwick
