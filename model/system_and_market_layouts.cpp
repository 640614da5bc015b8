// The demand, generation, system and market records: each is MetaData and its own members.

#include "model/layout_builder.hpp"

namespace tarnwick {

using enum ValueKind;

namespace {

// INDO, ITSDO: the active flag is part of the key.
Layout ZonalDemand(std::string_view name) {
    // INDO and ITSDO differ only in name, so one builder serves both, and the same name fills both
    // name arguments of ComposeLayout. Of the members listed here, Demand alone is outside the
    // key: a second record for the same date, period, publishing time and zone but with another
    // active flag is a row of its own. That is why this layout declares its own keyed ActiveFlag
    // in place of kActiveFlag, which is not part of the key. Swapping in the shared constant would
    // make those two records collide.
    return ComposeLayout(
        name, name,
        {MetaData(),
         {
             Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", elexon_date, kKey),
             Field("SettlementPeriod", "settlementPeriod", int8, kKey),
             Field("PublishingPeriodCommencingTime", "publishingPeriodCommencingTime", elexon_time,
                   kKey),
             Field("SystemZone", "systemZone", text, kKey),
             Field("Demand", "demand", float64, kNotKey),
             Field("ActiveFlag", "activeFlag", text, kKey),
         }});
}

// The eighteen generation values of FUELHH and FUELINST, in record order.
std::vector<Member> GenerationByFuel() {
    // Both fuel layouts insert this list between their key members and the active flag, so a value
    // added, removed or moved here changes both tables. Order counts, because CreateTableStatement
    // writes columns in member order. None of these members is part of the key: a record that
    // repeats a key with other generation figures stands for the same row, not a new one. Each is
    // float64, which ColumnType turns into a decimal column. The list is returned by value, so
    // each layout gets its own copy.
    return {
        Field("Ccgt", "ccgt", float64, kNotKey),
        Field("Oil", "oil", float64, kNotKey),
        Field("Coal", "coal", float64, kNotKey),
        Field("Nuclear", "nuclear", float64, kNotKey),
        Field("Wind", "wind", float64, kNotKey),
        Field("Ps", "ps", float64, kNotKey),
        Field("Npshyd", "npshyd", float64, kNotKey),
        Field("Ocgt", "ocgt", float64, kNotKey),
        Field("Other", "other", float64, kNotKey),
        Field("Intfr", "intfr", float64, kNotKey),
        Field("Intirl", "intirl", float64, kNotKey),
        Field("Intned", "intned", float64, kNotKey),
        Field("Intew", "intew", float64, kNotKey),
        Field("Biomass", "biomass", float64, kNotKey),
        Field("Intnem", "intnem", float64, kNotKey),
        Field("Intelec", "intelec", float64, kNotKey),
        Field("Intifa2", "intifa2", float64, kNotKey),
        Field("Intnsl", "intnsl", float64, kNotKey),
    };
}

// The active flag as a plain value, shared by the layouts below that list it as their last member.
// Since it is outside the key, a record that differs from a stored one only in this flag has the
// same key as that row. ZonalDemand needs the opposite and declares its own. In FUELHH and
// FUELINST it stands in braces as a group by itself, because the group before it comes ready-made
// from GenerationByFuel and cannot be extended in place.
constexpr Member kActiveFlag = Field("ActiveFlag", "activeFlag", text, kNotKey);

}  // namespace

// Builds the whole list anew on every call and hands it over by value, so a caller that wants to
// keep pointers to layouts must keep the vector too. The kKey marks are what tell rows apart:
// KeyColumns collects them in member order, so moving a keyed member also moves its column within
// the primary key. For example, FUELHH marks the date and the settlement period, while FUELINST
// marks the publishing time as well, so among the members listed here one half hour is one FUELHH
// row but can be many FUELINST rows.
std::vector<Layout> SystemAndMarketLayouts() {
    // A member's kind, not its name, says which form its text has. PublishingPeriodCommencingTime
    // is a full date and time in NONBM and FUELINST but only a date in TEMP; ReportSnapshotTime in
    // FREQ is a date, with the time of day apart in SpotTime, and SOSO likewise splits Date from
    // StartTime. WarningDateTime stops at the minute. ColumnType gives all of these kinds a text
    // column, so a wrong kind would not show in the table definition. Copy the kind from the same
    // record type, never from a member of the same name elsewhere.
    return {
        ZonalDemand("INDO"),
        ZonalDemand("ITSDO"),

        ComposeLayout(
            "NONBM", "NONBM",
            {MetaData(),
             {
                 Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", elexon_date, kKey),
                 Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                 Field("SystemZone", "systemZone", text, kKey),
                 Field("PublishingPeriodCommencingTime", "publishingPeriodCommencingTime",
                       elexon_time, kKey),
                 Field("StorVolume", "storVolume", float64, kNotKey),
                 kActiveFlag,
             }}),

        ComposeLayout("INDOD", "INDOD",
                      {MetaData(),
                       {
                           Field("SettlementDay", "settlementDay", elexon_date, kKey),
                           Field("Volume", "volume", float64, kNotKey),
                           Field("DailyEnergyVolumeNormalReference",
                                 "dailyEnergyVolumeNormalReference", float64, kNotKey),
                           Field("DailyEnergyVolumeLowReference", "dailyEnergyVolumeLowReference",
                                 float64, kNotKey),
                           Field("DailyEnergyVolumeHighReference", "dailyEnergyVolumeHighReference",
                                 float64, kNotKey),
                           kActiveFlag,
                       }}),

        ComposeLayout(
            "TEMP", "TEMP",
            {MetaData(),
             {
                 Field("PublishingPeriodCommencingTime", "publishingPeriodCommencingTime",
                       elexon_date, kKey),
                 Field("Temperature", "temperature", float64, kNotKey),
                 Field("NormalReferenceTemperature", "normalReferenceTemperature", float64,
                       kNotKey),
                 Field("LowReferenceTemperature", "lowReferenceTemperature", float64, kNotKey),
                 Field("HighReferenceTemperature", "highReferenceTemperature", float64, kNotKey),
                 kActiveFlag,
             }}),

        ComposeLayout(
            "FUELHH", "FUELHH",
            {MetaData(),
             {
                 Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", elexon_date, kKey),
                 Field("SettlementPeriod", "settlementPeriod", int8, kKey),
             },
             GenerationByFuel(),
             {kActiveFlag}}),

        ComposeLayout(
            "FUELINST", "FUELINST",
            {MetaData(),
             {
                 Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", elexon_date, kKey),
                 Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                 Field("PublishingPeriodCommencingTime", "publishingPeriodCommencingTime",
                       elexon_time, kKey),
             },
             GenerationByFuel(),
             {kActiveFlag}}),

        ComposeLayout("BSAD", "NETBSAD",
                      {MetaData(),
                       {
                           Field("SettDate", "settDate", elexon_date, kKey),
                           Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                           Field("NetEnergySellPriceCostAdjustment",
                                 "netEnergySellPriceCostAdjustment", float64, kNotKey),
                           Field("NetEnergySellPriceVolumeAdjustment",
                                 "netEnergySellPriceVolumeAdjustment", float64, kNotKey),
                           Field("NetSystemSellPriceVolumeAdjustment",
                                 "netSystemSellPriceVolumeAdjustment", float64, kNotKey),
                           Field("SellPricePriceAdjust", "sellPricePriceAdjust", float64, kNotKey),
                           Field("NetEnergyBuyPriceCostAdjustment",
                                 "netEnergyBuyPriceCostAdjustment", float64, kNotKey),
                           Field("NetEnergyBuyPriceVolumeAdjustment",
                                 "netEnergyBuyPriceVolumeAdjustment", float64, kNotKey),
                           Field("NetSystemBuyPriceVolumeAdjustment",
                                 "netSystemBuyPriceVolumeAdjustment", float64, kNotKey),
                           Field("BuyPricePriceAdjust", "buyPricePriceAdjust", float64, kNotKey),
                           kActiveFlag,
                       }}),

        // The record's own identifier "id" is kept in "raw_id", apart from the row identity.
        ComposeLayout("DISAG", "DISBSAD",
                      {MetaData(),
                       {
                           Field("SettDate", "settDate", elexon_date, kKey),
                           Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                           RenamedField("RawId", "id", "raw_id", int64, kKey),
                           Field("SoFlag", "soFlag", text, kNotKey),
                           Field("BsaaSTORProviderFlag", "bsaaSTORProviderFlag", text, kNotKey),
                           Field("Cost", "cost", float64, kNotKey),
                           Field("Volume", "volume", float64, kNotKey),
                           kActiveFlag,
                       }}),

        ComposeLayout("QAS", "QAS",
                      {MetaData(),
                       {
                           Field("BmUnitID", "bmUnitID", text, kKey),
                           Field("BmUnitType", "bmUnitType", text, kNotKey),
                           Field("BscPartyName", "bscPartyName", text, kNotKey),
                           Field("BmuName", "bmuName", text, kNotKey),
                           Field("SettDate", "settDate", elexon_date, kKey),
                           Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                           Field("BmUnitApplicableBalancingServicesVolume",
                                 "bmUnitApplicableBalancingServicesVolume", float64, kNotKey),
                           kActiveFlag,
                       }}),

        ComposeLayout(
            "MID", "MID",
            {MetaData(),
             {
                 Field("MarketIndexDataProviderId", "marketIndexDataProviderId", text, kKey),
                 Field("SettlementDate", "settlementDate", elexon_date, kKey),
                 Field("SettlementPeriod", "settlementPeriod", int8, kKey),
                 Field("MarketIndexPrice", "marketIndexPrice", float64, kNotKey),
                 Field("MarketIndexVolume", "marketIndexVolume", float64, kNotKey),
                 kActiveFlag,
             }}),

        ComposeLayout("SOSO", "SOSO",
                      {MetaData(),
                       {
                           Field("TradeType", "tradeType", text, kKey),
                           Field("StartTime", "startTime", elexon_clock_time, kKey),
                           Field("Date", "date", elexon_date, kKey),
                           Field("TradeDirection", "tradeDirection", text, kKey),
                           Field("ContractIdentification", "contractIdentification", text, kNotKey),
                           Field("TradeQuantity", "tradeQuantity", float64, kNotKey),
                           Field("TradePrice", "tradePrice", float64, kNotKey),
                           kActiveFlag,
                       }}),

        ComposeLayout("FREQ", "FREQ",
                      {MetaData(),
                       {
                           Field("ReportSnapshotTime", "reportSnapshotTime", elexon_date, kKey),
                           Field("SpotTime", "spotTime", elexon_clock_time, kKey),
                           Field("Frequency", "frequency", float64, kNotKey),
                           kActiveFlag,
                       }}),

        ComposeLayout(
            "SYSWARN", "SYSWARN",
            {MetaData(),
             {
                 Field("WarningDateTime", "warningDateTime", elexon_time_without_seconds, kKey),
                 Field("WarningText", "warningText", text, kNotKey),
                 kActiveFlag,
             }}),
    };
}

}  // namespace tarnwick
