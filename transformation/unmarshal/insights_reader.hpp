#pragma once

// Reading BMRS Insights responses into records of the legacy layouts.

#include <iostream>
#include <mutex>
#include <set>
#include <string>

#include "model/bmrs_data.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Turns the JSON body of one Insights response into records of the legacy layout of its dataset,
// by the dataset's mapping (model/insights_mapping.hpp), in one streaming pass.
//
// The body is {"data": [...]} (other members, such as "metadata", are skipped) or a bare array
// of items. Each item becomes one record with the legacy keys: numbers keep their text, true and
// false become "T" and "F", date-times are written on the Great Britain clock, null or a missing
// field leaves the key out, and fields the mapping does not name are ignored. Every record gets
// "recordType" (the legacy record type) and, where its layout has one, "activeFlag" "Y".
//
// Items that fall on the same row of the legacy table (equal primary key) make one record: for
// datasets sent one item per category (FUELINST, FUELHH) each item adds its category's column;
// otherwise the later item replaces the earlier, as a later response replaced the row before.
//
// A category without a legacy column is dropped and named once per reader on `notices`.
class InsightsReader {
  public:
    explicit InsightsReader(std::ostream& notices = std::cout) : notices_(&notices) {}

    // Fails, naming the dataset, when the body is not JSON, is not an array or an object with a
    // "data" array, holds an item that is not an object, or a mapped field of the wrong JSON type.
    Result<ParsedData> Read(const BMRSData& response);

  private:
    void NameDroppedCategory(std::string_view message, const std::string& category);

    std::ostream* notices_;
    std::mutex named_lock_;
    std::set<std::string, std::less<>> named_;
};

}  // namespace tarnwick
