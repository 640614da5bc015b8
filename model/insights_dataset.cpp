/*
 * Describes, as data, how each message is fetched from the Insights API and how the items that
 * come back become records of the legacy layouts. Small helpers build mappings from an API field
 * name to a layout member key, and BuildDatasets pairs each mapping with its endpoint.
 * InsightsDatasets builds that table once and keeps it; FindInsightsDataset looks up one entry by
 * message. No request is sent and no value converted here. The record types and member keys are
 * the layouts' own, as in PN with pnLevelFrom, so a rename there has to be repeated here.
 */
#include "model/insights_dataset.hpp"

#include <initializer_list>

namespace tarnwick {
namespace {

using enum FieldConversion;
using enum InsightsQuery;
using std::chrono::hours;

// Held in hours so that it can stand beside limits shorter than a day, such as the 4 hours of
// UOU2T14D. Multiples stay exact: 7 * kDay is 168 hours and 731 * kDay is 17544.
constexpr hours kDay{24};

// Lets a mapping be put together from shared groups and a few fields of its own, in the order
// listed. Repeats are not looked for: a member key that appears in two parts ends up in the result
// twice, so the groups passed together must not overlap in their targets.
std::vector<FieldMapping> Join(std::initializer_list<std::vector<FieldMapping>> parts) {
    std::vector<FieldMapping> joined;
    for (const std::vector<FieldMapping>& part : parts) {
        // Parts of an initializer_list are const, so this copies; an empty part adds nothing.
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// An item names its unit by "bmUnit" or, where that is null, only by "nationalGridBmUnit": either
// keys the row, so that units without a "bmUnit" never share one.
constexpr FieldMapping kUnitKey{"bmUnit", "bmUnitID", copy, "nationalGridBmUnit"};

// The unit and period of the BM-unit datasets.
std::vector<FieldMapping> BmUnitPeriod() {
    // The field nationalGridBmUnit is read twice. It is the fallback for bmUnitID and also fills
    // ngcBMUnitName, so an item with a null bmUnit and a nationalGridBmUnit of "X-1" gets "X-1" in
    // both members. The unit, date and period mapped here are the three keys of BmUnitBasedModel;
    // its remaining members, such as leadPartyName, are not mapped.
    return {
        kUnitKey,
        {"nationalGridBmUnit", "ngcBMUnitName"},
        {"settlementDate", "settlementDate"},
        {"settlementPeriod", "settlementPeriod"},
    };
}

std::vector<FieldMapping> TimeFromTo() {
    // Both ends are keys in the layouts that use them, so they have to be converted alike, or
    // equal spans would no longer have equal keys. Times of day in these mappings take gb_clock,
    // while plain dates such as settlementDate are left without it.
    return {{"timeFrom", "timeFrom", gb_clock}, {"timeTo", "timeTo", gb_clock}};
}

// PN, QPN, MILS, MELS: the span's levels into the layout's own level members.
InsightsMapping LevelPair(std::string_view record_type, std::string_view level_from,
                          std::string_view level_to) {
    // The source fields are levelFrom and levelTo for each of these datasets; the arguments are
    // the targets. For PN, levelFrom goes to pnLevelFrom and levelTo to pnLevelTo, which makes 4 +
    // 2 + 2 = 8 mappings. No rule for competing items is set here, and Limits adds one for the
    // datasets that need it.
    return {
        .record_type = record_type,
        .fields = Join(
            {BmUnitPeriod(), TimeFromTo(), {{"levelFrom", level_from}, {"levelTo", level_to}}})};
}

// MILS, MELS: a unit may notify one span again; the latest notification holds.
InsightsMapping Limits(std::string_view record_type, std::string_view level_from,
                       std::string_view level_to) {
    // The key of MIL and MEL is date, period, unit and span, with no notification time in it. Two
    // notifications for one span thus claim the same key, and the mapping must say which of them
    // holds.
    InsightsMapping mapping = LevelPair(record_type, level_from, level_to);
    // This and the sequence name API fields that are used for the choice alone: neither appears
    // among the mapped fields, so a stored record does not show which notification it came from.
    mapping.latest_wins = {"notificationTime"};
    mapping.highest_wins = "notificationSequence";
    return mapping;
}

// The dynamic parameters with one value, taking effect at "time".
InsightsMapping DynamicValue(std::string_view record_type, std::string_view value_field,
                             std::string_view value_key) {
    // The field time has two uses. It is stored as effectiveTime, and it decides between items,
    // because the DynamicParameter layouts leave effectiveTime out of the key. If a unit gives a
    // notice of 5 at 10:05 and one of 10 at 10:20, both fall in the same settlement period and
    // share a key, and latest_wins is there to keep the 10. Without it the outcome would not be
    // stated anywhere in the mapping.
    return {.record_type = record_type,
            .fields = Join(
                {BmUnitPeriod(), {{"time", "effectiveTime", gb_clock}, {value_field, value_key}}}),
            .latest_wins = {"time"}};
}

InsightsMapping RunRates(std::string_view record_type) {
    // The targets are the runUp keys even for RDRE, a record whose layout uses the same member
    // names as RURE. The choice by time is needed for the same reason as in DynamicValue: several
    // sets of rates in one settlement period have one key between them.
    return {.record_type = record_type,
            .fields = Join({BmUnitPeriod(),
                            {
                                {"time", "effectiveTime", gb_clock},
                                {"rate1", "runUpRate1"},
                                {"rate2", "runUpRate2"},
                                {"rate3", "runUpRate3"},
                                {"elbow2", "runUpElbow2"},
                                {"elbow3", "runUpElbow3"},
                            }}),
            .latest_wins = {"time"}};
}

// Values per settlement period, stamped with their publication time.
std::vector<FieldMapping> PublishedPeriod() {
    // The publication time is a key of the daily layouts, so two publications for one period are
    // two records and no latest_wins is set.
    return {
        {"settlementDate", "settlementDate"},
        {"settlementPeriod", "settlementPeriod"},
        {"publishTime", "publishingPeriodCommencingTime", gb_clock},
    };
}

InsightsMapping DailyValue(std::string_view record_type, std::string_view value_field,
                           std::string_view value_key) {
    // Also serves DAID and DAIG, although their layouts put the boundary first: targets are named
    // by key, so the order of the mappings need not follow the order of the members. The value's
    // name may change on the way, as when INDDEM reads demand into spnDemand.
    return {
        .record_type = record_type,
        .fields = Join({PublishedPeriod(),
                        {{"boundary", "nationalBoundaryIdentifier"}, {value_field, value_key}}})};
}

// Demand per settlement period; the legacy "start time of the half hour" is the date.
InsightsMapping ZonalDemand(std::string_view record_type) {
    // The target startTimeOfHalfHrPeriod takes a date here, as it does for FUELINST, FUELHH and
    // NONBM. In the 2 to 14 day layouts the same key is an int8 period number, so this helper does
    // not suit those records.
    return {.record_type = record_type,
            .fields = {
                {"settlementDate", "startTimeOfHalfHrPeriod"},
                {"settlementPeriod", "settlementPeriod"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {"demand", "demand"},
            }};
}

// Forecasts for a day 2 to 14 days ahead.
InsightsMapping DayAhead(std::string_view record_type, std::string_view value_field,
                         std::string_view value_key) {
    // The day and the publication time are both keys, so each publication keeps its own forecast
    // for a day. Source and target of the value are passed separately because they can differ:
    // OCNMFD reads surplus into margin, OCNMFD2 reads margin into margin.
    return {.record_type = record_type,
            .fields = {
                {"forecastDate", "dayOfForecast"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {value_field, value_key},
            }};
}

// Forecasts for a week 2 to 52 weeks ahead.
InsightsMapping WeekAhead(std::string_view record_type, std::string_view value_field,
                          std::string_view value_key) {
    // The year of the week is not mapped, since the WM, OCNMFW2, WN and WT layouts have no member
    // for it. That is sound only while one publication holds a given week number once.
    return {.record_type = record_type,
            .fields = {
                {"week", "calendarWeekNumber"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {value_field, value_key},
            }};
}

// The same forecasts from a dataset published hourly for 2 to 156 weeks ahead: only the weeks
// 2 to 52 ahead of each publication, so that a week number is never repeated in one of them.
InsightsMapping FiftyTwoOfThreeYears(std::string_view record_type, std::string_view value_field,
                                     std::string_view value_key) {
    // A publication reaching 156 weeks ahead can name week 10 three times, in three different
    // years, and all three would have the same key in a layout without a year. Weeks 2 to 52 ahead
    // are 51 consecutive weeks, fewer than the 52 of the shortest year, so no number comes twice.
    InsightsMapping mapping = WeekAhead(record_type, value_field, value_key);
    // The names are API fields: the time of publication, then the year and number of the week it
    // forecasts. The year serves this limit alone and is not stored; FOU2T52W, by contrast, uses
    // it for the limit and stores it too.
    mapping.weeks_ahead = WeeksAhead{"publishTime", "year", "week"};
    return mapping;
}

// One item per fuel type into the legacy column of that fuel.
PivotMapping GenerationByFuel() {
    // The first name is the field that selects a column, the second the field that holds the value
    // for it. An item with fuelType WIND and generation 5000 puts 5000 into wind, and the items
    // for other fuels at the same date and period fill the other columns of that record. The 20
    // targets are the fuel codes in lower case. A fuel code missing from the list has no column
    // assigned, so a new interconnector needs a pair here as well as a member in the layout.
    return {"fuelType",
            "generation",
            {
                {"CCGT", "ccgt"},       {"OIL", "oil"},         {"COAL", "coal"},
                {"NUCLEAR", "nuclear"}, {"WIND", "wind"},       {"PS", "ps"},
                {"NPSHYD", "npshyd"},   {"OCGT", "ocgt"},       {"OTHER", "other"},
                {"INTFR", "intfr"},     {"INTIRL", "intirl"},   {"INTNED", "intned"},
                {"INTEW", "intew"},     {"BIOMASS", "biomass"}, {"INTNEM", "intnem"},
                {"INTELEC", "intelec"}, {"INTIFA2", "intifa2"}, {"INTNSL", "intnsl"},
                {"INTVKL", "intvkl"},   {"INTGRNL", "intgrnl"},
            }};
}

// Three names take part in an entry and may all differ. The message is what callers look up, the
// path is where it is fetched, and the record type is the layout's name: OCNMFW is fetched from
// OCNMF3Y and mapped to WM, while NTB is mapped to NDB. Messages have to be unique, since a lookup
// stops at the first match. Names in latest_wins, weeks_ahead and kept_date_field are API fields,
// not member keys. Designated initialisers must follow the declaration order of the struct, so a
// setting added to an entry has a fixed place.
std::vector<InsightsDataset> BuildDatasets() {
    // Some settings belong together. The five paths ending in /stream are the ones with
    // takes_format off. Seven endpoints set keeps_asked_date; six of them map settlementDate,
    // while TEMP does not and so names measurementDate as its kept_date_field. BOALF items give a
    // first and a last settlement period instead of one, so BmUnitPeriod does not fit, and
    // period_span names the settlementPeriod that the layout has as a key. FREQ maps
    // measurementTime twice, filling both reportSnapshotTime and spotTime from it.
    return {
        // BM-unit data.
        {.message = "BOD",
         .endpoint = {.path = "/datasets/BOD", .query = settlement_periods},
         .mapping = {.record_type = "BOD",
                     .fields = Join({BmUnitPeriod(),
                                     TimeFromTo(),
                                     {
                                         {"pairId", "bidOfferPairNumber"},
                                         {"levelFrom", "bidOfferLevelFrom"},
                                         {"levelTo", "bidOfferLevelTo"},
                                         {"bid", "bidPrice"},
                                         {"offer", "offerPrice"},
                                     }})}},
        {.message = "BOALF",
         .endpoint = {.path = "/datasets/BOALF/stream",
                      .query = settlement_periods,
                      .takes_format = false},
         .mapping = {.record_type = "BOALF",
                     .fields = Join({{
                                         kUnitKey,
                                         {"nationalGridBmUnit", "ngcBMUnitName"},
                                         {"settlementDate", "settlementDate"},
                                     },
                                     TimeFromTo(),
                                     {
                                         {"levelFrom", "bidOfferLevelFrom"},
                                         {"levelTo", "bidOfferLevelTo"},
                                         {"acceptanceNumber", "bidOfferAcceptanceNumber"},
                                         {"acceptanceTime", "acceptanceTime", gb_clock},
                                         {"deemedBoFlag", "deemedBidOfferFlag"},
                                         {"soFlag", "soFlag"},
                                         {"storFlag", "storProviderFlag"},
                                         {"rrFlag", "rrInstructionFlag"},
                                     }}),
                     .latest_wins = {"acceptanceTime"},
                     .period_span = PeriodSpan{"settlementPeriodFrom", "settlementPeriodTo",
                                               "settlementPeriod", "settlementDate", "timeTo"}}},
        {.message = "PN",
         .endpoint = {.path = "/datasets/PN/stream",
                      .query = settlement_periods,
                      .takes_format = false},
         .mapping = LevelPair("PN", "pnLevelFrom", "pnLevelTo")},
        {.message = "QPN",
         .endpoint = {.path = "/datasets/QPN/stream",
                      .query = settlement_periods,
                      .takes_format = false},
         .mapping = LevelPair("QPN", "qpnLevelFrom", "qpnLevelTo")},
        {.message = "MILS",
         .endpoint = {.path = "/datasets/MILS", .query = settlement_periods},
         .mapping = Limits("MIL", "milLevelFrom", "milLevelTo")},
        {.message = "MELS",
         .endpoint = {.path = "/datasets/MELS", .query = settlement_periods},
         .mapping = Limits("MEL", "melLevelFrom", "melLevelTo")},
        {.message = "RURE",
         .endpoint = {.path = "/datasets/RURE", .query = settlement_periods},
         .mapping = RunRates("RURE")},
        {.message = "RDRE",
         .endpoint = {.path = "/datasets/RDRE", .query = settlement_periods},
         .mapping = RunRates("RDRE")},
        {.message = "RURI",
         .endpoint = {.path = "/datasets/RURI", .query = settlement_periods},
         .mapping = RunRates("RURI")},
        {.message = "NDZ",
         .endpoint = {.path = "/datasets/NDZ", .query = settlement_periods},
         .mapping = DynamicValue("NDZ", "notice", "noticeToDeviateFromZero")},
        {.message = "NTB",
         .endpoint = {.path = "/datasets/NTB/stream",
                      .query = settlement_periods,
                      .takes_format = false},
         .mapping = DynamicValue("NDB", "notice", "noticeToDeliverBids")},
        {.message = "NTO",
         .endpoint = {.path = "/datasets/NTO/stream",
                      .query = settlement_periods,
                      .takes_format = false},
         .mapping = DynamicValue("NDO", "notice", "noticeToDeliverOffers")},
        {.message = "MZT",
         .endpoint = {.path = "/datasets/MZT", .query = settlement_periods},
         .mapping = DynamicValue("MZT", "periodMin", "minimumZeroTime")},
        {.message = "MNZT",
         .endpoint = {.path = "/datasets/MNZT", .query = settlement_periods},
         .mapping = DynamicValue("MNZT", "periodMin", "minimumNonZeroTime")},
        // The stable limits take no settlement periods: they are asked over the date's window.
        {.message = "SEL",
         .endpoint = {.path = "/datasets/SEL", .query = time_window},
         .mapping = DynamicValue("SEL", "level", "stableExportLimit")},
        {.message = "SIL",
         .endpoint = {.path = "/datasets/SIL", .query = time_window},
         .mapping = DynamicValue("SIL", "level", "stableImportLimit")},
        {.message = "MDP",
         .endpoint = {.path = "/datasets/MDP", .query = settlement_periods},
         .mapping = DynamicValue("MDP", "periodMax", "maximumDeliveryPeriod")},
        {.message = "MDV",
         .endpoint = {.path = "/datasets/MDV", .query = settlement_periods},
         .mapping = DynamicValue("MDV", "volumeMax", "maximumDeliveryVolume")},

        // Balancing services and market index.
        {.message = "NETBSAD",
         .endpoint = {.path = "/datasets/NETBSAD", .query = settlement_periods},
         .mapping =
             {.record_type = "BSAD",
              .fields =
                  {
                      {"settlementDate", "settDate"},
                      {"settlementPeriod", "settlementPeriod"},
                      {"netBuyPriceCostAdjustmentEnergy", "netEnergyBuyPriceCostAdjustment"},
                      {"netBuyPriceVolumeAdjustmentEnergy", "netEnergyBuyPriceVolumeAdjustment"},
                      {"netBuyPriceVolumeAdjustmentSystem", "netSystemBuyPriceVolumeAdjustment"},
                      {"buyPricePriceAdjustment", "buyPricePriceAdjust"},
                      {"netSellPriceCostAdjustmentEnergy", "netEnergySellPriceCostAdjustment"},
                      {"netSellPriceVolumeAdjustmentEnergy", "netEnergySellPriceVolumeAdjustment"},
                      {"netSellPriceVolumeAdjustmentSystem", "netSystemSellPriceVolumeAdjustment"},
                      {"sellPricePriceAdjustment", "sellPricePriceAdjust"},
                  }}},
        {.message = "DISBSAD",
         .endpoint = {.path = "/datasets/DISBSAD", .query = settlement_periods},
         .mapping = {.record_type = "DISAG",
                     .fields =
                         {
                             {"settlementDate", "settDate"},
                             {"settlementPeriod", "settlementPeriod"},
                             {"id", "id"},
                             {"cost", "cost"},
                             {"volume", "volume"},
                             {"soFlag", "soFlag"},
                             {"storFlag", "bsaaSTORProviderFlag"},
                         }}},
        {.message = "MID",
         .endpoint = {.path = "/datasets/MID", .query = settlement_periods},
         .mapping = {.record_type = "MID",
                     .fields =
                         {
                             {"dataProvider", "marketIndexDataProviderId"},
                             {"settlementDate", "settlementDate"},
                             {"settlementPeriod", "settlementPeriod"},
                             {"price", "marketIndexPrice"},
                             {"volume", "marketIndexVolume"},
                         }}},
        {.message = "SOSO",
         .endpoint = {.path = "/datasets/SOSO", .query = publish_window, .window_limit = kDay},
         .mapping = {.record_type = "SOSO",
                     .fields =
                         {
                             {"startTime", "startTime", gb_clock},
                             {"settlementDate", "date"},
                             {"tradeDirection", "tradeDirection"},
                             {"contractIdentification", "contractIdentification"},
                             {"tradeQuantity", "tradeQuantity"},
                             {"tradePrice", "tradePrice"},
                         },
                     .latest_wins = {"startTime", "publishTime"}}},

        // System data.
        {.message = "FREQ",
         .endpoint = {.path = "/datasets/FREQ", .query = measurement_window, .window_limit = kDay},
         .mapping = {.record_type = "FREQ",
                     .fields =
                         {
                             {"measurementTime", "reportSnapshotTime", gb_clock},
                             {"measurementTime", "spotTime", gb_clock},
                             {"frequency", "frequency"},
                         },
                     .latest_wins = {"measurementTime"}}},
        {.message = "SYSWARN",
         .endpoint = {.path = "/datasets/SYSWARN", .query = publish_window},
         .mapping = {.record_type = "SYSWARN",
                     .fields = {{"publishTime", "warningDateTime", gb_clock},
                                {"warningText", "warningText"}}}},
        {.message = "TEMP",
         .endpoint = {.path = "/temperature", .query = dates, .keeps_asked_date = true},
         .mapping = {.record_type = "TEMP",
                     .fields =
                         {
                             {"measurementDate", "publishingPeriodCommencingTime"},
                             {"temperature", "temperature"},
                             {"temperatureReferenceAverage", "normalReferenceTemperature"},
                             {"temperatureReferenceLow", "lowReferenceTemperature"},
                             {"temperatureReferenceHigh", "highReferenceTemperature"},
                         },
                     .kept_date_field = "measurementDate"}},
        {.message = "FUELINST",
         .endpoint = {.path = "/datasets/FUELINST",
                      .query = settlement_dates,
                      .keeps_asked_date = true},
         .mapping = {.record_type = "FUELINST",
                     .fields =
                         {
                             {"settlementDate", "startTimeOfHalfHrPeriod"},
                             {"settlementPeriod", "settlementPeriod"},
                             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                         },
                     .pivot = GenerationByFuel()}},
        {.message = "FUELHH",
         .endpoint = {.path = "/datasets/FUELHH",
                      .query = settlement_dates,
                      .keeps_asked_date = true},
         .mapping = {.record_type = "FUELHH",
                     .fields =
                         {
                             {"settlementDate", "startTimeOfHalfHrPeriod"},
                             {"settlementPeriod", "settlementPeriod"},
                         },
                     .pivot = GenerationByFuel()}},

        // Demand, generation and margins per settlement period.
        {.message = "INDO",
         .endpoint = {.path = "/datasets/INDO", .query = publish_window, .keeps_asked_date = true},
         .mapping = ZonalDemand("INDO")},
        {.message = "ITSDO",
         .endpoint = {.path = "/datasets/ITSDO", .query = publish_window, .keeps_asked_date = true},
         .mapping = ZonalDemand("ITSDO")},
        {.message = "INDOD",
         .endpoint = {.path = "/datasets/INDOD",
                      .query = publish_window,
                      .window_limit = 731 * kDay,
                      .keeps_asked_date = true},
         .mapping = {.record_type = "INDOD",
                     .fields = {{"settlementDate", "settlementDay"}, {"demand", "volume"}}}},
        {.message = "NONBM",
         .endpoint = {.path = "/datasets/NONBM", .query = time_window, .keeps_asked_date = true},
         .mapping = {.record_type = "NONBM",
                     .fields =
                         {
                             {"settlementDate", "startTimeOfHalfHrPeriod"},
                             {"settlementPeriod", "settlementPeriod"},
                             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                             {"generation", "storVolume"},
                         }}},
        {.message = "IMBALNGC",
         .endpoint = {.path = "/datasets/IMBALNGC", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DAI", "imbalance", "imbalanceValue")},
        {.message = "MELNGC",
         .endpoint = {.path = "/datasets/MELNGC", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DAM", "margin", "margin")},
        {.message = "NDF",
         .endpoint = {.path = "/datasets/NDF", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DANF", "demand", "demand")},
        {.message = "TSDF",
         .endpoint = {.path = "/datasets/TSDF", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DATF", "demand", "demand")},
        {.message = "INDDEM",
         .endpoint = {.path = "/datasets/INDDEM", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DAID", "demand", "spnDemand")},
        {.message = "INDGEN",
         .endpoint = {.path = "/datasets/INDGEN", .query = publish_window, .window_limit = kDay},
         .mapping = DailyValue("DAIG", "generation", "spnGeneration")},

        // Forecasts.
        {.message = "NDFD",
         .endpoint = {.path = "/datasets/NDFD", .query = publish_window, .window_limit = 92 * kDay},
         .mapping = DayAhead("DSN", "demand", "demand")},
        {.message = "TSDFD",
         .endpoint = {.path = "/datasets/TSDFD",
                      .query = publish_window,
                      .window_limit = 92 * kDay},
         .mapping = DayAhead("DST", "demand", "demand")},
        {.message = "OCNMFD",
         .endpoint = {.path = "/datasets/OCNMFD",
                      .query = publish_window,
                      .window_limit = 7 * kDay},
         .mapping = DayAhead("DSM", "surplus", "margin")},
        {.message = "OCNMFD2",
         .endpoint = {.path = "/datasets/OCNMFD2",
                      .query = publish_window,
                      .window_limit = 7 * kDay},
         .mapping = DayAhead("OCNMFD2", "margin", "margin")},
        {.message = "NDFW",
         .endpoint = {.path = "/datasets/NDFW",
                      .query = publish_window,
                      .window_limit = 366 * kDay},
         .mapping = WeekAhead("WN", "demand", "demand")},
        {.message = "TSDFW",
         .endpoint = {.path = "/datasets/TSDFW",
                      .query = publish_window,
                      .window_limit = 366 * kDay},
         .mapping = WeekAhead("WT", "demand", "demand")},
        {.message = "OCNMFW",
         .endpoint = {.path = "/datasets/OCNMF3Y",
                      .query = publish_window,
                      .window_limit = 7 * kDay},
         .mapping = FiftyTwoOfThreeYears("WM", "surplus", "margin")},
        {.message = "OCNMFW2",
         .endpoint = {.path = "/datasets/OCNMF3Y2",
                      .query = publish_window,
                      .window_limit = 7 * kDay},
         .mapping = FiftyTwoOfThreeYears("OCNMFW2", "margin", "margin")},
        {.message = "FOU2T14D",
         .endpoint = {.path = "/datasets/FOU2T14D", .query = publish_window},
         .mapping = {.record_type = "FOU2T14D",
                     .fields =
                         {
                             {"fuelType", "fuelType"},
                             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                             {"systemZone", "systemZone"},
                             {"forecastDate", "dayOfForecastOu"},
                             {"outputUsable", "outputUsable"},
                             {"biddingZone", "biddingZone"},
                         }}},
        {.message = "FOU2T52W",
         .endpoint = {.path = "/datasets/FOU2T3YW", .query = publish_window},
         .mapping = {.record_type = "FOU2T52W",
                     .fields =
                         {
                             {"fuelType", "fuelType", copy, "interconnectorName"},
                             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                             {"systemZone", "systemZone"},
                             {"calendarWeekNumber", "calendarWeekNumber"},
                             {"year", "year"},
                             {"outputUsable", "outputUsable"},
                         },
                     .weeks_ahead = WeeksAhead{"publishTime", "year", "calendarWeekNumber"}}},
        // Refused over 4 hours, as a public client reports of the live API.
        {.message = "UOU2T14D",
         .endpoint = {.path = "/datasets/UOU2T14D",
                      .query = publish_window,
                      .window_limit = hours{4}},
         .mapping = {.record_type = "UOU2T14D",
                     .fields =
                         {
                             {"bmUnit", "bmUnitName", copy, "nationalGridBmUnit"},
                             {"fuelType", "fuelType"},
                             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                             {"forecastDate", "dayOfForecastOu"},
                             {"outputUsable", "outputUsable"},
                         }}},
    };
}

}  // namespace

const std::vector<InsightsDataset>& InsightsDatasets() {
    // Built on the first call, thread-safely, and const from then on. That matters beyond speed:
    // FindInsightsDataset hands out pointers into this vector, and they would dangle if it were
    // ever rebuilt or grown.
    static const std::vector<InsightsDataset> datasets = BuildDatasets();
    return datasets;
}

// Matches the message exactly, including case, and not the record type: "MELS" is found, "MEL" is
// not. A message listed in the service catalogue need not have an entry either. DYNBMDATA lists
// both NTB and NDB, and only NTB is found here, so callers have to test the result for null.
const InsightsDataset* FindInsightsDataset(std::string_view message) {
    // A linear search is enough for 48 entries. The loop variable has to be a reference: with a
    // copy, the address returned below would point to a local that is gone after the return.
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        if (dataset.message == message) {
            // The pointer refers to an element of the static table; the caller does not own it and
            // must not delete it.
            return &dataset;
        }
    }
    // Reached for an unknown or empty message, as no entry has an empty one.
    return nullptr;
}

}  // namespace tarnwick
