#pragma once

// Reading BMRS Insights responses into rows of the legacy layouts.

#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "model/raw_response.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"
#include "transformation/insights_plan.hpp"

namespace tarnwick {

// Turns the JSON body of one Insights response into rows of the legacy layout of its dataset, by
// the dataset's mapping (model/insights_dataset.hpp), in one streaming pass, ready to be stored.
//
// The body is {"data": [...]} (other members, such as "metadata", are skipped) or a bare array
// of items. Each item becomes one row: each mapped field's value goes into its member as the
// member reads the legacy text of that value (a number its digits, true and false "T" and "F"),
// date-times are turned once into the Great Britain clock reading of the member's kind, null or
// a missing field leaves the member at its zero value, and fields the mapping does not name are
// ignored. Every row holds its record type and, where its layout has one, the active flag "Y".
//
// Items that fall on the same row of the legacy table (equal primary key) make one row: for
// datasets sent one item per category (FUELINST, FUELHH) each item adds its category's column;
// otherwise one item's values fill the row. Which item wins is the dataset's mapping's choice: the
// one with the latest date-time (a dynamic parameter's "time", a reading's "measurementTime", a
// limit's "notificationTime" and then the highest "notificationSequence", else "publishTime"),
// and among equals the later in the document.
//
// A number with a fraction for a whole-number member is rounded to the nearest whole number.
//
// An item over several settlement periods (BOALF) is stored under each period it holds a minute
// of; one that ends on the next day under every later period of its date. A span that cannot be
// read never ends the reading: the item is stored under its first period (or, without one, left
// out) and the first such item of a dataset is named.
//
// A forecast published for many weeks ahead keeps only the weeks its mapping asks for (2 to 52
// ahead of the week of its publication).
//
// Notices go to `notices`, each on a line of its own (on standard output never inside the
// progress line): a category without a legacy column is dropped and named once per reader, its
// name escaped and cut at 64 characters, at most 20 of them, and when the reader ends "and N
// more ..."; a rounded number is named once per dataset and field, with the text it came as.
class InsightsReader {
  public:
    explicit InsightsReader(std::ostream& notices = std::cout) : notices_(&notices) {}
    ~InsightsReader();
    InsightsReader(const InsightsReader&) = delete;
    InsightsReader& operator=(const InsightsReader&) = delete;

    // Fails, naming the dataset, when the body is not JSON, is not an array or an object with a
    // "data" array, holds an item that is not an object, or a mapped field of the wrong JSON type
    // or a value its member cannot hold. The body is let go piece by piece as it is read.
    Result<ParsedResponse> Read(RawResponse response);

    static constexpr std::size_t kMostCategoriesNamed = 20;
    static constexpr std::size_t kCategoryNameCharacters = 64;

  private:
    // The plan of a dataset, made on its first answer.
    Result<const InsightsPlan*> PlanOf(std::string_view message);
    void Notify(std::string_view line);
    void NameDroppedCategory(std::string_view message, const std::string& category);
    void NameRoundedNumber(std::string_view message, std::string_view field,
                           const std::string& sent, const std::string& stored);
    void NameUnreadableSpan(std::string_view message, std::string_view what);

    std::ostream* notices_;
    std::mutex plans_lock_;
    // By dataset. A plan never moves once made, so a read uses it without the lock.
    std::map<std::string, InsightsPlan, std::less<>> plans_;
    std::mutex named_lock_;
    std::set<std::string, std::less<>> named_;             // categories without a column
    std::size_t categories_left_unnamed_ = 0;              // beyond the first kMostCategoriesNamed
    std::set<std::string, std::less<>> rounded_;           // "dataset field" of rounded numbers
    std::set<std::string, std::less<>> unreadable_spans_;  // datasets named for one
};

}  // namespace tarnwick
