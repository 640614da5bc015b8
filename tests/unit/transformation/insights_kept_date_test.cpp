/*
 * Checks how InsightsReader filters a response by the date given with it. With a date, items stay
 * by their settlementDate whatever their publication time; without one, nothing is dropped; a
 * dataset whose items have no settlement date is refused with an error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "model/registry.hpp"
#include "tests/support/record_json.hpp"
#include "tests/support/row_text.hpp"
#include "transformation/insights_reader.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// Reads a response asked past its date, as the walk hands it on, and gives each record's value
// of `key`.
std::vector<std::string> KeptValues(const std::string& dataset, const std::string& body,
                                    sys_days date, const std::string& key) {
    // Declared before the reader that is built on it, so it also outlives it.
    std::ostringstream notices;
    InsightsReader reader(notices);
    // The fourth value is the date to keep.
    Result<ParsedResponse> parsed = reader.Read({"SERVICE", body, {dataset}, date});
    EXPECT_TRUE(parsed.ok()) << parsed.error().text();
    std::vector<std::string> values;
    // A failed parse has been reported by the expectation above, which does not stop the function;
    // the empty list keeps the missing result from being dereferenced.
    for (const Record& record : parsed ? RowsAsRecords(*parsed) : std::vector<Record>{}) {
        // A record without the key gives "(none)", so it shows up in the comparison instead of
        // throwing.
        values.push_back(RecordAsJson(record).value(key, "(none)"));
    }
    return values;
}

TEST(InsightsKeptDate, OnlyItemsOfTheAskedDateAreKept) {
    // The daily outturn of 30 April and 1 May, both published on 1 May's window and the next.
    const std::string indod = R"({"data":[
        {"dataset":"INDOD","publishTime":"2024-04-30T23:15:00Z","settlementDate":"2024-04-30","demand":610000},
        {"dataset":"INDOD","publishTime":"2024-05-01T23:15:00Z","settlementDate":"2024-05-01","demand":625461}]})";
    // The publication times would mislead here: 23:15Z on 1 May is already 00:15 on 2 May in Great
    // Britain, yet the item belongs to 1 May.
    EXPECT_EQ(KeptValues("INDOD", indod, sys_days{2024y / May / 1}, "volume"),
              std::vector<std::string>{"625461"});
    EXPECT_EQ(KeptValues("INDOD", indod, sys_days{2024y / April / 30}, "volume"),
              std::vector<std::string>{"610000"});

    // Half-hourly outturn: the last periods of 1 May come after midnight, beside 2 May's first.
    const std::string indo = R"({"data":[
        {"dataset":"INDO","publishTime":"2024-05-01T22:30:00Z","startTime":"2024-05-01T22:00:00Z","settlementDate":"2024-05-01","settlementPeriod":47,"demand":21000},
        {"dataset":"INDO","publishTime":"2024-05-01T23:00:00Z","startTime":"2024-05-01T22:30:00Z","settlementDate":"2024-05-01","settlementPeriod":48,"demand":20500},
        {"dataset":"INDO","publishTime":"2024-05-01T23:30:00Z","startTime":"2024-05-01T23:00:00Z","settlementDate":"2024-05-02","settlementPeriod":1,"demand":20100}]})";
    // Period 48 is published at midnight on the local clock, when 2 May begins, and is still kept
    // for 1 May by its settlementDate.
    EXPECT_EQ(KeptValues("INDO", indo, sys_days{2024y / May / 1}, "settlementPeriod"),
              (std::vector<std::string>{"47", "48"}));
    EXPECT_EQ(KeptValues("INDO", indo, sys_days{2024y / May / 2}, "settlementPeriod"),
              std::vector<std::string>{"1"});
}

TEST(InsightsKeptDate, WithoutAKeptDateEveryItemStays) {
    std::ostringstream notices;
    InsightsReader reader(notices);
    // The request ends after the dataset, so it holds no date, and items of two different days
    // both count.
    Result<ParsedResponse> parsed = reader.Read({"SERVICE",
                                                 R"({"data":[
        {"publishTime":"2024-04-30T23:15:00Z","settlementDate":"2024-04-30","demand":1},
        {"publishTime":"2024-05-01T23:15:00Z","settlementDate":"2024-05-01","demand":2}]})",
                                                 {"INDOD"}});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(parsed->item_count, 2u);
}

TEST(InsightsKeptDate, ADatasetWithoutASettlementDateCannotKeepOne) {
    std::ostringstream notices;
    InsightsReader reader(notices);
    // The item is well formed; it is the date in the request that makes the reading fail, since
    // dropping or keeping the item silently would hide that the filter cannot work.
    const Result<ParsedResponse> status =
        reader.Read({"SERVICE",
                     R"({"data":[{"publishTime":"2024-05-01T10:00:00Z"}]})",
                     {"TSDFW"},
                     sys_days{2024y / May / 1}});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(),
              "Insights dataset TSDFW: its items carry no settlement date to keep");
}

}  // namespace
}  // namespace tarnwick
