/*
 * Builds, once, the table that tells how the items of each listed Insights dataset turn into
 * legacy records: which item field fills which legacy key, and whether its value is copied or
 * moved to the Great Britain clock. Small builders supply the field lists that several datasets
 * share, and BuildMappings combines them with the entries spelled out in full. InsightsMappings
 * holds the finished table for the life of the program, and FindInsightsMapping searches it by
 * dataset message. The table is pure declaration: no item is read or converted here. Its texts are
 * string views over literals, so nothing in it owns characters.
 */
#include "model/insights_mapping.hpp"

#include <initializer_list>

namespace tarnwick {
namespace {

using enum FieldConversion;

// Concatenates field lists in the order given, so shared parts such as the unit and period come
// before a dataset's own fields. Nothing is checked or merged: a field named in two parts appears
// twice in the result, and an empty part adds nothing.
std::vector<FieldMapping> Join(std::initializer_list<std::vector<FieldMapping>> parts) {
    std::vector<FieldMapping> joined;
    for (const std::vector<FieldMapping>& part : parts) {
        // Elements of an initializer_list are const, so they can only be copied, not moved. The
        // copy is cheap because a FieldMapping holds just views and an enum, and it happens only
        // while the table is built.
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// The unit and period of the BM-unit datasets.
std::vector<FieldMapping> BmUnitPeriod() {
    // The date and period take the default conversion, copy: they already name a settlement day
    // and a period within it, so there is no UTC time to shift. BOALF does not use this list,
    // because its items give the period as settlementPeriodFrom.
    return {
        {"bmUnit", "bmUnitID"},
        {"nationalGridBmUnit", "ngcBMUnitName"},
        {"settlementDate", "settlementDate"},
        {"settlementPeriod", "settlementPeriod"},
    };
}

// The start and end of a span, for the datasets whose items cover a stretch of time within or
// across periods. The keys equal the field names, so only the clock changes.
std::vector<FieldMapping> TimeFromTo() {
    // Without gb_clock the times would stay in UTC and be an hour behind the settlement day in
    // summer: 11:30Z in July is written as 12:30. On the autumn clock change 00:30Z and 01:30Z
    // both become 01:30, so the settlement period is needed to tell such rows apart.
    return {{"timeFrom", "timeFrom", gb_clock}, {"timeTo", "timeTo", gb_clock}};
}

// PN, QPN, MILS, MELS: the span's levels into the layout's own level members.
InsightsMapping LevelPair(std::string_view message, std::string_view record_type,
                          std::string_view level_from, std::string_view level_to) {
    // The message and the record type are separate because they can differ: MILS is looked up
    // under that name, but its records are stored as MIL with milLevelFrom and milLevelTo. The
    // last, empty value means no pivot, so each item stands for itself.
    return {
        message,
        record_type,
        Join({BmUnitPeriod(), TimeFromTo(), {{"levelFrom", level_from}, {"levelTo", level_to}}}),
        {}};
}

// The dynamic parameters with one value, taking effect at "time".
InsightsMapping DynamicValue(std::string_view message, std::string_view record_type,
                             std::string_view value_field, std::string_view value_key) {
    // The value's field and key both vary by dataset. For NTB, "notice" fills noticeToDeliverBids
    // in an NDB record, while for NTO the same field fills noticeToDeliverOffers in an NDO record.
    // The views are kept as passed, so callers must pass literals or other text that outlives the
    // table.
    return {message,
            record_type,
            Join({BmUnitPeriod(), {{"time", "effectiveTime", gb_clock}, {value_field, value_key}}}),
            {}};
}

// Up to three rates and the two elbows between them, for RURE, RDRE and RURI. All three write the
// same runUp keys, RDRE included, so the record type is what tells their records apart. Here the
// message serves as the record type too.
InsightsMapping RunRates(std::string_view message) {
    return {message,
            message,
            Join({BmUnitPeriod(),
                  {
                      {"time", "effectiveTime", gb_clock},
                      {"rate1", "runUpRate1"},
                      {"rate2", "runUpRate2"},
                      {"rate3", "runUpRate3"},
                      {"elbow2", "runUpElbow2"},
                      {"elbow3", "runUpElbow3"},
                  }}),
            {}};
}

// Values per settlement period, stamped with their publication time.
std::vector<FieldMapping> PublishedPeriod() {
    // Keeping publishTime among the mapped fields lets a record show which publication it came
    // from, as the same date and period can be published more than once with new values.
    return {
        {"settlementDate", "settlementDate"},
        {"settlementPeriod", "settlementPeriod"},
        {"publishTime", "publishingPeriodCommencingTime", gb_clock},
    };
}

// A value per settlement period and boundary, on top of the fields of PublishedPeriod. The
// boundary has to stay mapped, since items for different boundaries share their date and period
// and could not be told apart without it.
InsightsMapping DailyValue(std::string_view message, std::string_view record_type,
                           std::string_view value_field, std::string_view value_key) {
    // For example, an IMBALNGC item with imbalance -250 gives a DAI record with imbalanceValue
    // -250; the number's text is kept as sent.
    return {message,
            record_type,
            Join({PublishedPeriod(),
                  {{"boundary", "nationalBoundaryIdentifier"}, {value_field, value_key}}}),
            {}};
}

// Demand per settlement period; the legacy "start time of the half hour" is the date.
InsightsMapping ZonalDemand(std::string_view message) {
    // The settlement date is copied into startTimeOfHalfHrPeriod with no time of day, so the half
    // hour itself is known only from settlementPeriod. Unlike DailyValue, no boundary is carried
    // over.
    return {message,
            message,
            {
                {"settlementDate", "startTimeOfHalfHrPeriod"},
                {"settlementPeriod", "settlementPeriod"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {"demand", "demand"},
            },
            {}};
}

// Forecasts for a day 2 to 14 days ahead.
InsightsMapping DayAhead(std::string_view message, std::string_view record_type,
                         std::string_view value_field, std::string_view value_key) {
    // The forecast day is a plain date and is copied, while the publication time is a UTC instant
    // and goes through the clock conversion. The value field varies: OCNMFD sends "surplus" and
    // OCNMFD2 sends "margin", yet both fill the key "margin".
    return {message,
            record_type,
            {
                {"forecastDate", "dayOfForecast"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {value_field, value_key},
            },
            {}};
}

// Forecasts for a week 2 to 52 weeks ahead.
InsightsMapping WeekAhead(std::string_view message, std::string_view record_type,
                          std::string_view value_field, std::string_view value_key) {
    // Only the week number is written, without its year, so week 3 reads the same whichever year
    // it belongs to. The publication time beside it gives the context for reading it.
    return {message,
            record_type,
            {
                {"week", "calendarWeekNumber"},
                {"publishTime", "publishingPeriodCommencingTime", gb_clock},
                {value_field, value_key},
            },
            {}};
}

// One item per fuel type into the legacy column of that fuel.
PivotMapping GenerationByFuel() {
    // The first text names the field that picks the column and the second the field that supplies
    // the number: an item with fuelType "WIND" and generation 9000 puts 9000 into "wind". In the
    // column list the left text is a category value, not an item field. A new fuel type needs a
    // line here to have a column.
    return {"fuelType",
            "generation",
            {
                {"CCGT", "ccgt"},
                {"OIL", "oil"},
                {"COAL", "coal"},
                {"NUCLEAR", "nuclear"},
                {"WIND", "wind"},
                {"PS", "ps"},
                {"NPSHYD", "npshyd"},
                {"OCGT", "ocgt"},
                {"OTHER", "other"},
                {"INTFR", "intfr"},
                {"INTIRL", "intirl"},
                {"INTNED", "intned"},
                {"INTEW", "intew"},
                {"BIOMASS", "biomass"},
                {"INTNEM", "intnem"},
                {"INTELEC", "intelec"},
                {"INTIFA2", "intifa2"},
                {"INTNSL", "intnsl"},
            }};
}

// Lists the datasets one by one, with the message first, then the record type, the fields and the
// pivot. Messages must stay unique, because the lookup stops at the first match. One item field
// may fill several keys, as measurementTime does for FREQ. For the two pivoted datasets the mapped
// fields also decide which items share a record: FUELINST maps publishTime and so gets one record
// per publication, while FUELHH leaves it out and gets one per settlement period. Mapping fuelType
// there would split every fuel into a record of its own.
std::vector<InsightsMapping> BuildMappings() {
    return {
        // BM-unit data.
        {"BOD",
         "BOD",
         Join({BmUnitPeriod(),
               TimeFromTo(),
               {
                   {"pairId", "bidOfferPairNumber"},
                   {"levelFrom", "bidOfferLevelFrom"},
                   {"levelTo", "bidOfferLevelTo"},
                   {"bid", "bidPrice"},
                   {"offer", "offerPrice"},
               }}),
         {}},
        {"BOALF",
         "BOALF",
         Join({{
                   {"bmUnit", "bmUnitID"},
                   {"nationalGridBmUnit", "ngcBMUnitName"},
                   {"settlementDate", "settlementDate"},
                   {"settlementPeriodFrom", "settlementPeriod"},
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
         {}},
        LevelPair("PN", "PN", "pnLevelFrom", "pnLevelTo"),
        LevelPair("QPN", "QPN", "qpnLevelFrom", "qpnLevelTo"),
        LevelPair("MILS", "MIL", "milLevelFrom", "milLevelTo"),
        LevelPair("MELS", "MEL", "melLevelFrom", "melLevelTo"),
        RunRates("RURE"),
        RunRates("RDRE"),
        RunRates("RURI"),
        DynamicValue("NDZ", "NDZ", "notice", "noticeToDeviateFromZero"),
        DynamicValue("NTB", "NDB", "notice", "noticeToDeliverBids"),
        DynamicValue("NTO", "NDO", "notice", "noticeToDeliverOffers"),
        DynamicValue("MZT", "MZT", "periodMin", "minimumZeroTime"),
        DynamicValue("MNZT", "MNZT", "periodMin", "minimumNonZeroTime"),
        DynamicValue("SEL", "SEL", "level", "stableExportLimit"),
        DynamicValue("SIL", "SIL", "level", "stableImportLimit"),
        DynamicValue("MDP", "MDP", "periodMax", "maximumDeliveryPeriod"),
        DynamicValue("MDV", "MDV", "volumeMax", "maximumDeliveryVolume"),

        // Balancing services and market index.
        {"NETBSAD",
         "BSAD",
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
         },
         {}},
        {"DISBSAD",
         "DISAG",
         {
             {"settlementDate", "settDate"},
             {"settlementPeriod", "settlementPeriod"},
             {"id", "id"},
             {"cost", "cost"},
             {"volume", "volume"},
             {"soFlag", "soFlag"},
             {"storFlag", "bsaaSTORProviderFlag"},
         },
         {}},
        {"MID",
         "MID",
         {
             {"dataProvider", "marketIndexDataProviderId"},
             {"settlementDate", "settlementDate"},
             {"settlementPeriod", "settlementPeriod"},
             {"price", "marketIndexPrice"},
             {"volume", "marketIndexVolume"},
         },
         {}},
        {"SOSO",
         "SOSO",
         {
             {"startTime", "startTime", gb_clock},
             {"settlementDate", "date"},
             {"tradeDirection", "tradeDirection"},
             {"contractIdentification", "contractIdentification"},
             {"tradeQuantity", "tradeQuantity"},
             {"tradePrice", "tradePrice"},
         },
         {}},

        // System data.
        {"FREQ",
         "FREQ",
         {
             {"measurementTime", "reportSnapshotTime", gb_clock},
             {"measurementTime", "spotTime", gb_clock},
             {"frequency", "frequency"},
         },
         {}},
        {"SYSWARN",
         "SYSWARN",
         {{"publishTime", "warningDateTime", gb_clock}, {"warningText", "warningText"}},
         {}},
        {"TEMP",
         "TEMP",
         {
             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
             {"temperature", "temperature"},
         },
         {}},
        {"FUELINST",
         "FUELINST",
         {
             {"settlementDate", "startTimeOfHalfHrPeriod"},
             {"settlementPeriod", "settlementPeriod"},
             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
         },
         GenerationByFuel()},
        {"FUELHH",
         "FUELHH",
         {
             {"settlementDate", "startTimeOfHalfHrPeriod"},
             {"settlementPeriod", "settlementPeriod"},
         },
         GenerationByFuel()},

        // Demand, generation and margins per settlement period.
        ZonalDemand("INDO"),
        ZonalDemand("ITSDO"),
        {"INDOD", "INDOD", {{"settlementDate", "settlementDay"}, {"demand", "volume"}}, {}},
        {"NONBM",
         "NONBM",
         {
             {"settlementDate", "startTimeOfHalfHrPeriod"},
             {"settlementPeriod", "settlementPeriod"},
             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
             {"generation", "storVolume"},
         },
         {}},
        DailyValue("IMBALNGC", "DAI", "imbalance", "imbalanceValue"),
        DailyValue("MELNGC", "DAM", "margin", "margin"),
        DailyValue("NDF", "DANF", "demand", "demand"),
        DailyValue("TSDF", "DATF", "demand", "demand"),
        DailyValue("INDDEM", "DAID", "demand", "spnDemand"),
        DailyValue("INDGEN", "DAIG", "generation", "spnGeneration"),

        // Forecasts.
        DayAhead("NDFD", "DSN", "demand", "demand"),
        DayAhead("TSDFD", "DST", "demand", "demand"),
        DayAhead("OCNMFD", "DSM", "surplus", "margin"),
        DayAhead("OCNMFD2", "OCNMFD2", "margin", "margin"),
        WeekAhead("NDFW", "WN", "demand", "demand"),
        WeekAhead("TSDFW", "WT", "demand", "demand"),
        WeekAhead("OCNMFW", "WM", "surplus", "margin"),
        WeekAhead("OCNMFW2", "OCNMFW2", "margin", "margin"),
        {"FOU2T14D",
         "FOU2T14D",
         {
             {"fuelType", "fuelType"},
             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
             {"systemZone", "systemZone"},
             {"forecastDate", "dayOfForecastOu"},
             {"outputUsable", "outputUsable"},
             {"biddingZone", "biddingZone"},
         },
         {}},
        {"UOU2T14D",
         "UOU2T14D",
         {
             {"bmUnit", "bmUnitName"},
             {"fuelType", "fuelType"},
             {"publishTime", "publishingPeriodCommencingTime", gb_clock},
             {"forecastDate", "dayOfForecastOu"},
             {"outputUsable", "outputUsable"},
         },
         {}},
    };
}

}  // namespace

// Gives access to the one shared table, which is built on the first call and not changed
// afterwards.
const std::vector<InsightsMapping>& InsightsMappings() {
    // A function-local static is initialised exactly once, even when several threads make the
    // first call together. It also makes the table usable from the initialisers of other static
    // objects, whatever their order.
    static const std::vector<InsightsMapping> mappings = BuildMappings();
    return mappings;
}

// Finds a mapping by its dataset message, not by its record type: "IMBALNGC" is found, "DAI" gives
// null. The match is exact and case-sensitive. Callers must check for null before using the
// result.
const InsightsMapping* FindInsightsMapping(std::string_view message) {
    // A linear scan is enough for a table of a few dozen entries.
    for (const InsightsMapping& mapping : InsightsMappings()) {
        if (mapping.message == message) {
            // The address points into the static table and not to a copy, so it stays valid after
            // the return and the caller must not delete it.
            return &mapping;
        }
    }
    return nullptr;
}

}  // namespace tarnwick
