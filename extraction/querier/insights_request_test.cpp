/*
 * Holds the endpoint table to the service catalogue and to the exact text of its requests. One
 * test goes from the configured record types to their endpoints and mappings and then back from
 * the table to the catalogue. The other builds targets for chosen dates and compares them
 * character by character.
 */
#include "extraction/querier/insights_request.hpp"

#include <gtest/gtest.h>

#include <set>

#include "model/insights_mapping.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

TEST(InsightsRequest, EveryCatalogueRecordTypeHasAnEndpointAndAMappingOrNeither) {
    // The record types expected to have neither an endpoint nor a mapping; one that gains both
    // must leave this set.
    const std::set<std::string> withoutDataset = {"NDO", "NDB", "FOU2T52W", "UOU2T52W"};
    std::set<std::string, std::less<>> seen;
    for (const auto& [service, config] : GetConfig()) {
        for (const std::string& message : config.Messages) {
            SCOPED_TRACE(service + " " + message);
            const bool served = withoutDataset.count(message) == 0;
            EXPECT_EQ(FindInsightsEndpoint(message) != nullptr, served);
            EXPECT_EQ(FindInsightsMapping(message) != nullptr, served);
            seen.insert(message);
        }
    }
    // The way back: an endpoint that no service lists fails here. `seen` is a set, so a type
    // shared by several services still counts as 1.
    for (const InsightsEndpoint& endpoint : InsightsEndpoints()) {
        EXPECT_EQ(seen.count(endpoint.message), 1u) << endpoint.message << " is in no service";
    }
}

TEST(InsightsRequest, TargetsOfOneDatePerQueryForm) {
    struct Case {
        const char* message;
        sys_days date;
        const char* target;
    };
    // In May the British clock is an hour ahead of UTC, so a day starts at 23:00Z the evening
    // before; in January the two agree. 31 March 2024 runs from 00:00Z to 23:00Z, 23 hours.
    const Case cases[] = {
        {"BOD", sys_days{2024y / May / 1},
         "/datasets/BOD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1&settlementPeriodTo=50"
         "&format=json"},
        {"PN", sys_days{2024y / May / 1},
         "/datasets/PN/stream?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
         "&settlementPeriodTo=50"},
        {"FREQ", sys_days{2024y / May / 1},
         "/datasets/FREQ?measurementDateTimeFrom=2024-04-30T23:00:00Z"
         "&measurementDateTimeTo=2024-05-01T23:00:00Z&format=json"},
        {"FREQ", sys_days{2024y / January / 15},
         "/datasets/FREQ?measurementDateTimeFrom=2024-01-15T00:00:00Z"
         "&measurementDateTimeTo=2024-01-16T00:00:00Z&format=json"},
        {"FUELHH", sys_days{2024y / January / 15},
         "/datasets/FUELHH?settlementDateFrom=2024-01-15&settlementDateTo=2024-01-15&format=json"},
        // The autumn clock change: a day of 25 hours.
        {"TEMP", sys_days{2024y / October / 27},
         "/datasets/TEMP?publishDateTimeFrom=2024-10-26T23:00:00Z"
         "&publishDateTimeTo=2024-10-28T00:00:00Z&format=json"},
        {"NONBM", sys_days{2024y / March / 31},
         "/datasets/NONBM?from=2024-03-31T00:00:00Z&to=2024-03-31T23:00:00Z&format=json"},
        {"OCNMFW", sys_days{2024y / May / 1}, "/forecast/surplus/weekly?range=52W&format=json"},
        {"OCNMFW2", sys_days{2024y / May / 1}, "/forecast/margin/weekly?range=52W&format=json"},
    };
    for (const Case& c : cases) {
        const InsightsEndpoint* endpoint = FindInsightsEndpoint(c.message);
        // A missing endpoint ends the test because the next line dereferences it; a wrong target
        // lets the remaining cases run.
        ASSERT_NE(endpoint, nullptr) << c.message;
        EXPECT_EQ(InsightsTarget(*endpoint, c.date), c.target);
    }
}

}  // namespace
}  // namespace tarnwick
