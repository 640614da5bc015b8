/*
 * Checks how a dataset and a date become request targets. The first test compares the catalogue of
 * services with the table of datasets in both directions. The second compares complete targets for
 * chosen dates, and the last one counts the requests for each date of 2024 where an endpoint has a
 * window limit. The tests share no state, and no request is sent: everything is computed from the
 * tables and the calendar.
 */
#include "extraction/insights_request.hpp"

#include <gtest/gtest.h>

#include <set>

#include "extraction/insights_window.hpp"
#include "model/bmrs_services.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

TEST(InsightsRequest, EveryCatalogueRecordTypeHasAnEndpointAndAMappingOrNeither) {
    // These record types are in the catalogue but must have no dataset, so the lookup has to give
    // null for them. Adding a record type to a service without a dataset fails the test until it
    // is listed here.
    const std::set<std::string> without_dataset = {"NDO", "NDB", "UOU2T52W"};
    // Collects the record types of all services for the reverse check below. The transparent
    // comparator lets count take another string type as the key without building a std::string
    // first.
    std::set<std::string, std::less<>> seen;
    for (const auto& [service, config] : BmrsServices()) {
        for (const std::string& message : config.messages) {
            SCOPED_TRACE(service + " " + message);
            const bool served = without_dataset.count(message) == 0;
            EXPECT_EQ(FindInsightsDataset(message) != nullptr, served);
            seen.insert(message);
        }
    }
    // The other direction: a dataset whose record type is in no service fails here. A set holds a
    // key at most once, so count gives 1 even when several services share the record type.
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        EXPECT_EQ(seen.count(dataset.message), 1u) << dataset.message << " is in no service";
    }
}

// Each row gives the exact targets in the order they must be asked. The rows cover settlement
// dates with periods, settlement dates alone, plain dates and date-time windows, under the several
// parameter names the endpoints use.
TEST(InsightsRequest, RequestsOfOneDatePerQueryForm) {
    struct Case {
        const char* message;
        sys_days date;
        std::vector<std::string> targets;
        // False expects requests with no kept date. True expects the asked date in each request of
        // the row, needed where the answer can hold items of other dates.
        bool keeps_date = false;
    };
    // Summer time is one hour ahead of UTC, so this date runs from 23:00Z on 30 April to 23:00Z on
    // 1 May.
    const sys_days may1{2024y / May / 1};
    // The clocks go back: 25 hours, from 23:00Z on the 26th to 00:00Z on the 28th.
    const sys_days autumn{2024y / October / 27};
    // The clocks go forward: 23 hours, from 00:00Z to 23:00Z on the same UTC day.
    const sys_days spring{2024y / March / 31};
    // The settlement period range is 1 to 50 even on 1 May, which has 48 half hours; 50 is what a
    // 25-hour date needs. Rows asked a day further add the next date's own length: ITSDO in spring
    // covers 23 + 24 = 47 hours.
    const Case cases[] = {
        {"BOD",
         may1,
         {"/datasets/BOD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50&format=json"}},
        {"PN",
         may1,
         {"/datasets/PN/stream?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50"}},
        {"BOALF",
         may1,
         {"/datasets/BOALF/stream?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50"}},
        {"NTO",
         may1,
         {"/datasets/NTO/stream?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50"}},
        // Stable limits take no settlement periods: the date's window as date-times.
        {"SEL",
         may1,
         {"/datasets/SEL?from=2024-04-30T23:00:00Z&to=2024-05-01T23:00:00Z&format=json"}},
        {"SIL",
         autumn,
         {"/datasets/SIL?from=2024-10-26T23:00:00Z&to=2024-10-28T00:00:00Z&format=json"}},
        {"FREQ",
         may1,
         {"/datasets/FREQ?measurementDateTimeFrom=2024-04-30T23:00:00Z"
          "&measurementDateTimeTo=2024-05-01T23:00:00Z&format=json"}},
        {"FREQ",
         sys_days{2024y / January / 15},
         {"/datasets/FREQ?measurementDateTimeFrom=2024-01-15T00:00:00Z"
          "&measurementDateTimeTo=2024-01-16T00:00:00Z&format=json"}},
        // 25 hours against a limit of 24: two requests, one after the other.
        {"FREQ",
         autumn,
         {"/datasets/FREQ?measurementDateTimeFrom=2024-10-26T23:00:00Z"
          "&measurementDateTimeTo=2024-10-27T23:00:00Z&format=json",
          "/datasets/FREQ?measurementDateTimeFrom=2024-10-27T23:00:00Z"
          "&measurementDateTimeTo=2024-10-28T00:00:00Z&format=json"}},
        {"FREQ",
         spring,
         {"/datasets/FREQ?measurementDateTimeFrom=2024-03-31T00:00:00Z"
          "&measurementDateTimeTo=2024-03-31T23:00:00Z&format=json"}},
        {"SOSO",
         sys_days{2025y / October / 26},
         {"/datasets/SOSO?publishDateTimeFrom=2025-10-25T23:00:00Z"
          "&publishDateTimeTo=2025-10-26T23:00:00Z&format=json",
          "/datasets/SOSO?publishDateTimeFrom=2025-10-26T23:00:00Z"
          "&publishDateTimeTo=2025-10-27T00:00:00Z&format=json"}},
        {"MELNGC",
         autumn,
         {"/datasets/MELNGC?publishDateTimeFrom=2024-10-26T23:00:00Z"
          "&publishDateTimeTo=2024-10-27T23:00:00Z&format=json",
          "/datasets/MELNGC?publishDateTimeFrom=2024-10-27T23:00:00Z"
          "&publishDateTimeTo=2024-10-28T00:00:00Z&format=json"}},
        // No stated limit: the whole 25 hours at once.
        {"SYSWARN",
         autumn,
         {"/datasets/SYSWARN?publishDateTimeFrom=2024-10-26T23:00:00Z"
          "&publishDateTimeTo=2024-10-28T00:00:00Z&format=json"}},
        {"OCNMFD",
         autumn,
         {"/datasets/OCNMFD?publishDateTimeFrom=2024-10-26T23:00:00Z"
          "&publishDateTimeTo=2024-10-28T00:00:00Z&format=json"}},
        // Outturn: published until after the date ends, so asked a day further; only the
        // date's items are kept.
        {"INDOD",
         may1,
         {"/datasets/INDOD?publishDateTimeFrom=2024-04-30T23:00:00Z"
          "&publishDateTimeTo=2024-05-02T23:00:00Z&format=json"},
         true},
        {"ITSDO",
         spring,
         {"/datasets/ITSDO?publishDateTimeFrom=2024-03-31T00:00:00Z"
          "&publishDateTimeTo=2024-04-01T23:00:00Z&format=json"},
         true},
        {"NONBM",
         spring,
         {"/datasets/NONBM?from=2024-03-31T00:00:00Z&to=2024-04-01T23:00:00Z&format=json"},
         true},
        {"FUELHH",
         sys_days{2024y / January / 15},
         {"/datasets/FUELHH?settlementDateFrom=2024-01-15&settlementDateTo=2024-01-15"
          "&format=json"},
         true},
        // Whether or not `to` is included, the answer holds the date; only its item is kept.
        {"TEMP", may1, {"/temperature?from=2024-05-01&to=2024-05-02&format=json"}, true},
        // Every hourly publication of the date.
        {"OCNMFW",
         may1,
         {"/datasets/OCNMF3Y?publishDateTimeFrom=2024-04-30T23:00:00Z"
          "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json"}},
        {"OCNMFW2",
         sys_days{2024y / January / 15},
         {"/datasets/OCNMF3Y2?publishDateTimeFrom=2024-01-15T00:00:00Z"
          "&publishDateTimeTo=2024-01-16T00:00:00Z&format=json"}},
        {"FOU2T52W",
         may1,
         {"/datasets/FOU2T3YW?publishDateTimeFrom=2024-04-30T23:00:00Z"
          "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json"}},
        // At most 4 hours a request: six on a day of 24 hours, seven on one of 25.
        {"UOU2T14D",
         autumn,
         {"/datasets/UOU2T14D?publishDateTimeFrom=2024-10-26T23:00:00Z"
          "&publishDateTimeTo=2024-10-27T03:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T03:00:00Z"
          "&publishDateTimeTo=2024-10-27T07:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T07:00:00Z"
          "&publishDateTimeTo=2024-10-27T11:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T11:00:00Z"
          "&publishDateTimeTo=2024-10-27T15:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T15:00:00Z"
          "&publishDateTimeTo=2024-10-27T19:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T19:00:00Z"
          "&publishDateTimeTo=2024-10-27T23:00:00Z&format=json",
          "/datasets/UOU2T14D?publishDateTimeFrom=2024-10-27T23:00:00Z"
          "&publishDateTimeTo=2024-10-28T00:00:00Z&format=json"}},
    };
    for (const Case& c : cases) {
        const InsightsDataset* dataset = FindInsightsDataset(c.message);
        // Stops the test here, because the pointer is dereferenced below.
        ASSERT_NE(dataset, nullptr) << c.message;
        std::vector<InsightsRequest> expected;
        for (const std::string& target : c.targets) {
            expected.push_back({target, c.keeps_date ? std::optional{c.date} : std::nullopt});
        }
        // Compares whole vectors, so a missing, extra or reordered request fails as well as a
        // wrong target or kept date.
        EXPECT_EQ(InsightsRequests(*dataset, c.date), expected) << c.message;
    }
}

// Goes through all 366 dates of 2024, both clock changes included. It checks the number of
// requests; the edges of their windows are compared in the table above.
TEST(InsightsRequest, EveryDateOfAYearIsAskedWithinEachEndpointsLimit) {
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        const InsightsEndpoint& endpoint = dataset.endpoint;
        // Without a limit there is no number of parts to work out.
        if (!endpoint.window_limit) {
            continue;
        }
        for (sys_days day{2024y / January / 1}; day <= sys_days{2024y / December / 31};
             day += days{1}) {
            const std::size_t parts = InsightsRequests(dataset, day).size();
            // The window ends with the last day asked, not always with the date itself, so a
            // dataset asked a day further is measured over its longer window.
            const InsightsWindow window = GreatBritainDays(day, endpoint.LastDayAsked(day));
            const auto limit = duration_cast<seconds>(*endpoint.window_limit);
            // Division rounded up: adding the limit less one second makes any remainder count as
            // one more part. For 25 hours and a limit of 24 that is (90000 + 86400 - 1) / 86400 =
            // 2; for exactly 24 hours it is 172799 / 86400 = 1.
            const auto fewest =
                static_cast<std::size_t>((window.to - window.from + limit - seconds{1}) / limit);
            // The count must be exact: fewer parts could not all stay within the limit, and more
            // would be needless requests. The number printed is the day's offset from 1 January,
            // which is 0.
            EXPECT_EQ(parts, fewest)
                << dataset.message << " " << (day - sys_days{2024y / January / 1}).count();
        }
    }
}

}  // namespace
}  // namespace tarnwick
