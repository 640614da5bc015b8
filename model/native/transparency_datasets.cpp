/*
 * Declares actual load and actual generation per production type, both asked by publication window
 * through one shared endpoint form. Each has a row per settlement period, split by production type
 * for generation, and a later publication takes the place of an earlier one.
 */
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

// Outturns published after their period: the window runs to the end of D+1.
constexpr InsightsEndpoint OutturnStream(std::string_view path) {
    // Period 48 of D starts at 23:30, so its figure is published after D has ended, and a window
    // that closed with D would miss it. The windows of D and D+1 overlap in return: an item
    // fetched for both has the same key and lands on the same row.
    return {.path = path, .query = publish_window, .takes_format = false, .reaches_next_day = true};
}

}  // namespace

// The document id is stored but is not part of the key, so a new document for the same period
// replaces the old row instead of standing beside it.
std::vector<NativeDataset> TransparencyNativeDatasets() {
    // Publish time is compared first and the document revision number breaks ties. Against a
    // stored 10:00 revision 2, an item of 10:00 revision 1 is refused, while one of 11:00 revision
    // 1 replaces the row.
    return {
        {
            .code = "ATL",
            .summary = "Actual total load of the GB bidding zone per settlement period",
            .endpoint = OutturnStream("/datasets/ATL/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"documentId", "document_id", text, true},
                    {"documentRevisionNumber", "document_revision_number", integer},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"quantity", "quantity", float8},
                },
            .key = {{"settlement_date"}, {"settlement_period"}},
            .revision = {{"publish_time"}, {"document_revision_number"}},
        },
        {
            .code = "AGPT",
            .summary = "Actual generation per production type and settlement period",
            .endpoint = OutturnStream("/datasets/AGPT/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"documentId", "document_id", text, true},
                    {"documentRevisionNumber", "document_revision_number", integer},
                    {"publishTime", "publish_time", timestamptz},
                    {"businessType", "business_type", text, true},
                    {"psrType", "psr_type", text, true},
                    {"quantity", "quantity", float8},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                },
            .key = {{"settlement_date"}, {"settlement_period"}, {"psr_type"}},
            .revision = {{"publish_time"}, {"document_revision_number"}},
        },
    };
}

}  // namespace tarnwick
