/*
 * Declares the datasets reported per BM unit and settlement period: acceptances, bid-offer prices,
 * import limits and metered generation. All four get their endpoint from the local Stream helper,
 * so they are asked for by settlement period and not by publication time. Each entry then lists
 * its columns and the key that tells its rows apart; two also name a revision column, which ranks
 * rows that agree on the whole key.
 */
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

// Gives the same endpoint as PeriodStream in endpoint_forms.hpp, but is separate from it, so a
// change to one does not reach the other.
constexpr InsightsEndpoint Stream(std::string_view path) {
    return {.path = path, .query = settlement_periods, .takes_format = false};
}

}  // namespace

// The time in a key separates segments of one level profile. An acceptance that ramps from 10:00
// to 10:05 and then holds until 10:30 gives two BOALF rows with one acceptance number, told apart
// by `time_from` alone. BOD needs the pair as well, since several price pairs cover the same unit,
// period and start time. MILS adds the notification sequence, so limits set by different
// notifications stay separate rows even where their times agree.
std::vector<NativeDataset> BmUnitNativeDatasets() {
    // B1610 keeps the settlement run out of its key and in `.revision`, so the figures of two runs
    // for one unit and period are versions of one row. The run needs its own order because text
    // order misleads: DF sorts before II, though it is the last run. Its key writes out the unit
    // columns in place of kUnitKey, as the second is called `national_grid_bm_unit_id` in this
    // dataset. BOALF ranks its versions by `acceptance_time`.
    return {
        {
            .code = "BOALF",
            .summary = "Bid-offer acceptance levels: one level segment of one acceptance",
            .endpoint = Stream("/datasets/BOALF/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriodFrom", "settlement_period_from", smallint},
                    {"settlementPeriodTo", "settlement_period_to", smallint},
                    {"timeFrom", "time_from", timestamptz},
                    {"timeTo", "time_to", timestamptz},
                    {"levelFrom", "level_from", integer},
                    {"levelTo", "level_to", integer},
                    {"acceptanceNumber", "acceptance_number", integer},
                    {"acceptanceTime", "acceptance_time", timestamptz},
                    {"deemedBoFlag", "deemed_bo_flag", boolean},
                    {"soFlag", "so_flag", boolean},
                    {"amendmentFlag", "amendment_flag", text, true},
                    {"storFlag", "stor_flag", boolean},
                    {"rrFlag", "rr_flag", boolean, true},
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"bmUnit", "bm_unit", text, true},
                },
            .key = {kUnitKey, {"acceptance_number"}, {"time_from"}},
            .revision = {{"acceptance_time"}},
            .legacy_services = {"PHYBMDATA"},
        },
        {
            .code = "BOD",
            .summary = "Bid-offer data: price pairs and levels per BM unit, pair and period",
            .endpoint = Stream("/datasets/BOD/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"timeFrom", "time_from", timestamptz},
                    {"levelFrom", "level_from", integer},
                    {"timeTo", "time_to", timestamptz},
                    {"levelTo", "level_to", integer},
                    {"pairId", "pair_id", integer},
                    {"offer", "offer", float8},
                    {"bid", "bid", float8},
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"bmUnit", "bm_unit", text, true},
                },
            .key =
                {kUnitKey, {"settlement_date"}, {"settlement_period"}, {"pair_id"}, {"time_from"}},
            .legacy_services = {"BOD"},
        },
        {
            .code = "MILS",
            .summary = "Maximum import limits per BM unit, with the notification that set them",
            .endpoint = Stream("/datasets/MILS/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"timeFrom", "time_from", timestamptz},
                    {"timeTo", "time_to", timestamptz},
                    {"levelFrom", "level_from", integer},
                    {"levelTo", "level_to", integer},
                    {"notificationTime", "notification_time", timestamptz},
                    {"notificationSequence", "notification_sequence", integer},
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"bmUnit", "bm_unit", text, true},
                },
            .key = {kUnitKey,
                    {"settlement_date"},
                    {"settlement_period"},
                    {"time_from"},
                    {"notification_sequence"}},
            .legacy_services = {"PHYBMDATA"},
        },
        {
            .code = "B1610",
            .summary = "Actual metered generation per BM unit and period, by settlement run",
            .endpoint = Stream("/datasets/B1610/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"psrType", "psr_type", text, true},
                    {"bmUnit", "bm_unit", text, true},
                    {"nationalGridBmUnitId", "national_grid_bm_unit_id", text, true},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"halfHourEndTime", "half_hour_end_time", timestamptz},
                    {"quantity", "quantity", float8},
                    {"settlementRunType", "settlement_run_type", text, true},
                },
            .key = {{"bm_unit", "national_grid_bm_unit_id"},
                    {"settlement_date"},
                    {"settlement_period"}},
            .revision = {{"settlement_run_type", RevisionOrder::settlement_run}},
        },
    };
}

}  // namespace tarnwick
