// One settlement date of every Insights dataset through the built program: it runs on a
// pseudo-terminal against a fake Insights API that refuses, as the API's own document says, any
// parameter an endpoint does not take and any window longer than its limit, and answers with
// items of the endpoint's own shape (real samples where there are some). Each case checks the
// exact requests of the date and the rows stored.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/insights_run_fixture.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/insights_api_rules.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;
using Answer = std::function<std::string(const InsightsCall&)>;

Answer Body(std::string body) {
    return [body = std::move(body)](const InsightsCall&) { return body; };
}

Answer Data(const std::string& items) {
    return Body("{\"data\":[" + items + "]}");
}

// The items of a sample, {"data":[...]} or a bare array, without the brackets.
std::string ItemsOf(const std::string& body) {
    const std::size_t open = body.find('[');
    return body.substr(open + 1, body.rfind(']') - open - 1);
}

struct DatasetCase {
    std::string service;
    std::string date;
    std::map<std::string, Answer> answers;           // by path
    std::vector<std::string> targets;                // every request, in order
    std::vector<std::pair<std::string, Rows>> rows;  // a query and its rows
    std::vector<std::string> shown = {};             // lines the run shows, each once
};

// The items of a weekly forecast answer of /forecast/surplus/weekly/..., published on `day`
// (every day when empty), as /datasets/`dataset` sends them: with the dataset, without the
// week's start date.
std::string AsDatasetItems(const std::string& body, const std::string& dataset,
                           const std::string& day = "") {
    static const std::regex item(R"re(\{"week":(\d+),"year":(\d+),"weekStartDate":"[-0-9]+",)re"
                                 R"re("publishTime":"([-0-9]+)(T[^"]+)",("[a-z]+":-?\d+)\})re");
    std::string items;
    for (std::sregex_iterator it(body.begin(), body.end(), item), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (!day.empty() && m[3] != day) {
            continue;
        }
        items += fmt::format(R"({}{{"dataset":"{}","publishTime":"{}{}","week":{},"year":{},{}}})",
                             items.empty() ? "" : ",", dataset, m[3].str(), m[4].str(), m[1].str(),
                             m[2].str(), m[5].str());
    }
    return items;
}

const std::string kPeriods =
    "?from=2024-05-02&to=2024-05-02&settlementPeriodFrom=1"
    "&settlementPeriodTo=50";

// The fields of a BM unit's period on 2 May 2024, period 3 (00:00 to 00:30 UTC).
std::string UnitPeriod(const std::string& dataset, const std::string& unit) {
    return R"("dataset":")" + dataset + R"(","settlementDate":"2024-05-02","settlementPeriod":3,)" +
           R"("nationalGridBmUnit":")" + unit.substr(2) + R"(","bmUnit":")" + unit + "\"";
}

// A limit notified for T_DRAXX-1's period 3 of 2 May 2024 (`unit` T_DRAXX-1 or another).
std::string Limit(const std::string& dataset, const std::string& unit, int level,
                  const std::string& notified, int sequence) {
    return "{" + UnitPeriod(dataset, unit) +
           R"(,"timeFrom":"2024-05-02T00:00:00Z","timeTo":"2024-05-02T00:30:00Z","levelFrom":)" +
           std::to_string(level) + R"(,"levelTo":)" + std::to_string(level) +
           R"(,"notificationTime":")" + notified + R"(","notificationSequence":)" +
           std::to_string(sequence) + "}";
}

// An acceptance segment of T_SGRWO-1 on 27 October 2024, the day of 50 periods.
std::string Acceptance(int number, int from, const std::string& to, const std::string& time_from,
                       const std::string& time_to) {
    return fmt::format(
        R"({{"dataset":"BOALF","settlementDate":"2024-10-27","settlementPeriodFrom":{},)"
        R"("settlementPeriodTo":{},"timeFrom":"{}","timeTo":"{}","levelFrom":0,"levelTo":50,)"
        R"("acceptanceNumber":{},"acceptanceTime":"2024-10-27T20:00:00Z","deemedBoFlag":false,)"
        R"("soFlag":false,"amendmentFlag":"ORI","storFlag":false,"rrFlag":false,)"
        R"("nationalGridBmUnit":"SGRWO-1","bmUnit":"T_SGRWO-1"}})",
        from, to, time_from, time_to, number);
}

std::string Dynamic(const std::string& dataset, const std::string& field, int value) {
    return "{" + UnitPeriod(dataset, "T_DRAXX-1") + R"(,"time":"2024-05-02T00:10:00Z",")" + field +
           "\":" + std::to_string(value) + "}";
}

// A run rate; the API writes its elbows as doubles.
std::string Rates(const std::string& dataset, const std::string& elbow2 = "null") {
    return "{" + UnitPeriod(dataset, "T_DRAXX-1") +
           R"(,"time":"2024-05-02T00:10:00Z","rate1":10.5,"elbow2":)" + elbow2 +
           R"(,"rate2":null,"elbow3":null,"rate3":null})";
}

std::vector<DatasetCase> Cases() {
    std::vector<DatasetCase> cases;

    cases.push_back(
        {"PHYBMDATA",
         "2024-05-02",
         {{"/datasets/BOALF/stream", Body(InsightsSample("datasets-BOALF-stream-2024-05-01.json"))},
          // Two notifications of one span, the latest in time winning over a higher sequence
          // and the highest sequence among equal times, each in either order.
          {"/datasets/MELS", Data(Limit("MELS", "T_DRAXX-1", 600, "2024-05-01T20:00:00Z", 7) + "," +
                                  Limit("MELS", "T_DRAXX-1", 645, "2024-05-01T21:00:00Z", 1) + "," +
                                  Limit("MELS", "T_DRAXX-2", 300, "2024-05-01T21:00:00Z", 2) + "," +
                                  Limit("MELS", "T_DRAXX-2", 310, "2024-05-01T21:00:00Z", 3))},
          {"/datasets/MILS", Data(Limit("MILS", "T_DRAXX-1", -10, "2024-05-01T21:00:00Z", 2) + "," +
                                  Limit("MILS", "T_DRAXX-1", -20, "2024-05-01T20:00:00Z", 9) + "," +
                                  Limit("MILS", "T_DRAXX-2", -30, "2024-05-01T21:00:00Z", 3) + "," +
                                  Limit("MILS", "T_DRAXX-2", -40, "2024-05-01T21:00:00Z", 2))},
          {"/datasets/QPN/stream",
           Body("[{" + UnitPeriod("QPN", "T_DRAXX-1") +
                R"(,"timeFrom":"2024-05-02T00:00:00Z","timeTo":"2024-05-02T00:30:00Z",)"
                R"("levelFrom":600,"levelTo":610}])")},
          {"/datasets/PN/stream",
           Body("[{" + UnitPeriod("PN", "T_DRAXX-1") +
                R"(,"timeFrom":"2024-05-02T00:00:00Z","timeTo":"2024-05-02T00:30:00Z",)"
                R"("levelFrom":620,"levelTo":630}])")}},
         {"/datasets/BOALF/stream" + kPeriods, "/datasets/MELS" + kPeriods + "&format=json",
          "/datasets/MILS" + kPeriods + "&format=json", "/datasets/QPN/stream" + kPeriods,
          "/datasets/PN/stream" + kPeriods},
         // A segment ending on the boundary of periods 2 and 3 holds no minute of period 3.
         {{"SELECT \"settlementPeriod\", \"timeFrom\", \"timeTo\", \"bidOfferLevelFrom\"::text, "
           "\"bidOfferLevelTo\"::text, \"acceptanceTime\", \"soFlag\", \"ngcBMUnitName\" FROM "
           "\"BOALF\" WHERE \"bmUnitID\" = 'T_SGRWO-1' AND \"bidOfferAcceptanceNumber\" = 6182 "
           "ORDER BY 1, 2",
           {{"2", "2024-05-02 00:58:00", "2024-05-02 00:59:00", "0", "50", "2024-05-02 00:22:00",
             "F", "SGRWO-1"},
            {"2", "2024-05-02 00:59:00", "2024-05-02 01:00:00", "50", "100", "2024-05-02 00:22:00",
             "F", "SGRWO-1"}}},
          // Every acceptance of the real answer is kept, 16 of them over the same minutes of one
          // unit as another; 7 segments reach into period 3.
          {"SELECT count(*), count(DISTINCT (\"bmUnitID\", \"bidOfferAcceptanceNumber\", "
           "\"timeFrom\")) FROM \"BOALF\"",
           {{"307", "300"}}},
          {"SELECT \"RecordType\", \"settlementDate\", \"settlementPeriod\", \"timeFrom\", "
           "\"bmUnitID\", \"melLevelFrom\"::text FROM \"MELS\" ORDER BY \"bmUnitID\"",
           {{"MEL", "2024-05-02", "3", "2024-05-02 01:00:00", "T_DRAXX-1", "645"},
            {"MEL", "2024-05-02", "3", "2024-05-02 01:00:00", "T_DRAXX-2", "310"}}},
          {"SELECT \"RecordType\", \"bmUnitID\", \"milLevelTo\"::text FROM \"MILS\" ORDER BY 2",
           {{"MIL", "T_DRAXX-1", "-10"}, {"MIL", "T_DRAXX-2", "-30"}}},
          {"SELECT \"timeTo\", \"qpnLevelTo\"::text FROM \"QPN\"",
           {{"2024-05-02 01:30:00", "610"}}},
          {"SELECT \"ngcBMUnitName\", \"pnLevelFrom\"::text FROM \"PN\"", {{"DRAXX-1", "620"}}}}});

    // Spans that the reader once refused: one ending on the next day holds every later period of
    // its date (50 on the day the clocks go back), one with an end that is no period is stored
    // under its start and named once; two acceptances over the same minutes are both kept.
    const std::string oct27_periods =
        "?from=2024-10-27&to=2024-10-27&settlementPeriodFrom=1&settlementPeriodTo=50";
    cases.push_back(
        {"PHYBMDATA",
         "2024-10-27",
         {{"/datasets/BOALF/stream",
           Body("[" + Acceptance(901, 49, "1", "2024-10-27T23:10:00Z", "2024-10-28T00:10:00Z") +
                "," + Acceptance(902, 10, "0", "2024-10-27T04:00:00Z", "2024-10-27T04:20:00Z") +
                "," + Acceptance(903, 10, "99", "2024-10-27T04:00:00Z", "2024-10-27T04:20:00Z") +
                "," + Acceptance(904, 20, "20", "2024-10-27T08:30:00Z", "2024-10-27T08:45:00Z") +
                "," + Acceptance(905, 20, "20", "2024-10-27T08:30:00Z", "2024-10-27T08:45:00Z") +
                "]")},
          {"/datasets/MELS", Data("")},
          {"/datasets/MILS", Data("")},
          {"/datasets/QPN/stream", Body("[]")},
          {"/datasets/PN/stream", Body("[]")}},
         {"/datasets/BOALF/stream" + oct27_periods,
          "/datasets/MELS" + oct27_periods + "&format=json",
          "/datasets/MILS" + oct27_periods + "&format=json", "/datasets/QPN/stream" + oct27_periods,
          "/datasets/PN/stream" + oct27_periods},
         {{"SELECT \"bidOfferAcceptanceNumber\", \"settlementPeriod\" FROM \"BOALF\" WHERE "
           "\"settlementDate\" = '2024-10-27' ORDER BY 1, 2",
           {{"901", "49"},
            {"901", "50"},
            {"902", "10"},
            {"903", "10"},
            {"904", "20"},
            {"905", "20"}}}},
         {"BOALF field \"settlementPeriodTo\": 0 is not a settlement period: stored under "
          "settlementPeriodFrom 10 (named once a run)"}});

    // The real MILS answer: 300 units, eight of them without a bmUnit, each a row of its own
    // under its National Grid name.
    const std::string may1_periods =
        "?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1&settlementPeriodTo=50";
    cases.push_back(
        {"PHYBMDATA",
         "2024-05-01",
         {{"/datasets/BOALF/stream", Body("[]")},
          {"/datasets/MELS", Data("")},
          {"/datasets/MILS", Body(InsightsSample("datasets-MILS-2024-05-01T10-11.json"))},
          {"/datasets/QPN/stream", Body("[]")},
          {"/datasets/PN/stream", Body("[]")}},
         {"/datasets/BOALF/stream" + may1_periods, "/datasets/MELS" + may1_periods + "&format=json",
          "/datasets/MILS" + may1_periods + "&format=json", "/datasets/QPN/stream" + may1_periods,
          "/datasets/PN/stream" + may1_periods},
         {{"SELECT count(*), count(DISTINCT \"bmUnitID\") FROM \"MILS\" WHERE "
           "\"settlementDate\" = '2024-05-01'",
           {{"300", "300"}}},
          {"SELECT \"bmUnitID\", \"ngcBMUnitName\", \"milLevelTo\"::text FROM \"MILS\" WHERE "
           "\"bmUnitID\" NOT LIKE '%\\_%' ORDER BY 1",
           {{"IMD-CAPT1", "IMD-CAPT1", "0"},
            {"IMD-EGEN1", "IMD-EGEN1", "0"},
            {"IMG-CAPT1", "IMG-CAPT1", "0"},
            {"IMG-EGEN1", "IMG-EGEN1", "0"},
            {"RUSHB-1", "RUSHB-1", "0"},
            {"TYLNB-1", "TYLNB-1", "0"},
            {"UNPKD-1", "UNPKD-1", "0"},
            {"UNPKD-2", "UNPKD-2", "0"}}}}});

    // Each dynamic parameter of one unit and period; the notices from the real samples.
    std::map<std::string, Answer> dynamic = {
        {"/datasets/RURE", Data(Rates("RURE", "150.0"))},
        {"/datasets/RDRE", Data(Rates("RDRE"))},
        {"/datasets/RURI", Data(Rates("RURI"))},
        {"/datasets/NDZ", Data(Dynamic("NDZ", "notice", 5))},
        {"/datasets/NTB/stream", Body(InsightsSample("datasets-NTB-stream-2024-05-01.json"))},
        {"/datasets/NTO/stream", Body(InsightsSample("datasets-NTO-stream-2024-05-01.json"))},
        {"/datasets/MZT", Data(Dynamic("MZT", "periodMin", 60))},
        {"/datasets/MNZT", Data(Dynamic("MNZT", "periodMin", 90))},
        {"/datasets/SEL", Data(Dynamic("SEL", "level", 245))},
        {"/datasets/SIL", Data(Dynamic("SIL", "level", -30))},
        {"/datasets/MDP", Data(Dynamic("MDP", "periodMax", 240))},
        {"/datasets/MDV", Data(Dynamic("MDV", "volumeMax", 1200))},
    };
    std::vector<std::string> dynamic_targets;
    for (const char* path :
         {"/datasets/RURE", "/datasets/RDRE", "/datasets/RURI", "/datasets/NDZ",
          "/datasets/NTB/stream", "/datasets/NTO/stream", "/datasets/MZT", "/datasets/MNZT",
          "/datasets/SEL", "/datasets/SIL", "/datasets/MDP", "/datasets/MDV"}) {
        const std::string p = path;
        if (p == "/datasets/SEL" || p == "/datasets/SIL") {
            dynamic_targets.push_back(
                p + "?from=2024-05-01T23:00:00Z&to=2024-05-02T23:00:00Z&format=json");
        } else if (p.ends_with("/stream")) {
            dynamic_targets.push_back(p + kPeriods);
        } else {
            dynamic_targets.push_back(p + kPeriods + "&format=json");
        }
    }
    cases.push_back(
        {"DYNBMDATA",
         "2024-05-02",
         dynamic,
         dynamic_targets,
         {{"SELECT \"bmUnitID\", \"settlementPeriod\", \"effectiveTime\", "
           "\"runUpRate1\"::text, \"runUpElbow2\"::text FROM \"RURE\"",
           {{"T_DRAXX-1", "3", "2024-05-02 01:10:00", "10.5", "150"}}},
          {"SELECT \"RecordType\", \"runUpRate1\"::text FROM \"RDRE\"", {{"RDRE", "10.5"}}},
          {"SELECT \"RecordType\", \"runUpRate1\"::text FROM \"RURI\"", {{"RURI", "10.5"}}},
          {"SELECT \"noticeToDeviateFromZero\"::text FROM \"NDZ\"", {{"5"}}},
          {"SELECT \"settlementPeriod\", \"effectiveTime\", \"noticeToDeliverBids\"::text FROM "
           "\"NDB\" WHERE \"bmUnitID\" = 'T_FOYE-1' AND \"settlementPeriod\" = 3",
           {{"3", "2024-05-02 01:21:00", "2"}}},
          {"SELECT \"settlementPeriod\", \"effectiveTime\", \"noticeToDeliverOffers\"::text FROM "
           "\"NDO\" WHERE \"bmUnitID\" = 'T_FOYE-1' AND \"settlementPeriod\" = 3",
           {{"3", "2024-05-02 01:20:00", "2"}}},
          // Listed newest first: the latest change of the period is its row.
          {"SELECT \"effectiveTime\" FROM \"NDB\" WHERE \"bmUnitID\" = 'T_PEMB-11' AND "
           "\"settlementDate\" = '2024-05-01' AND \"settlementPeriod\" = 10",
           {{"2024-05-01 04:58:00"}}},
          {"SELECT \"effectiveTime\" FROM \"NDO\" WHERE \"bmUnitID\" = 'T_PEMB-11' AND "
           "\"settlementDate\" = '2024-05-01' AND \"settlementPeriod\" = 10",
           {{"2024-05-01 04:58:00"}}},
          {"SELECT \"minimumZeroTime\"::text FROM \"MZT\"", {{"60"}}},
          {"SELECT \"minimumNonZeroTime\"::text FROM \"MNZT\"", {{"90"}}},
          {"SELECT \"settlementDate\", \"settlementPeriod\", \"stableExportLimit\"::text FROM "
           "\"SEL\"",
           {{"2024-05-02", "3", "245"}}},
          {"SELECT \"stableImportLimit\"::text FROM \"SIL\"", {{"-30"}}},
          {"SELECT \"maximumDeliveryPeriod\"::text FROM \"MDP\"", {{"240"}}},
          {"SELECT \"maximumDeliveryVolume\"::text FROM \"MDV\"", {{"1200"}}}}});

    cases.push_back(
        {"BOD",
         "2024-05-02",
         {{"/datasets/BOD",
           Data("{" + UnitPeriod("BOD", "T_DRAXX-1") +
                R"(,"timeFrom":"2024-05-02T00:00:00Z","levelFrom":-50,)"
                R"("timeTo":"2024-05-02T00:30:00Z","levelTo":-50,"pairId":-1,"offer":0,)"
                R"("bid":-12.34})")}},
         {"/datasets/BOD" + kPeriods + "&format=json"},
         {{"SELECT \"bmUnitID\", \"timeFrom\", \"bidOfferPairNumber\", \"bidPrice\"::text FROM "
           "\"BOD\"",
           {{"T_DRAXX-1", "2024-05-02 01:00:00", "-1", "-12.34"}}}}});

    cases.push_back(
        {"NETBSAD",
         "2024-05-01",
         {{"/datasets/NETBSAD",
           Data(R"({"dataset":"NETBSAD","settlementDate":"2024-05-01","settlementPeriod":40,)"
                R"("netBuyPriceCostAdjustmentEnergy":1.5,"netBuyPriceVolumeAdjustmentEnergy":2,)"
                R"("netBuyPriceVolumeAdjustmentSystem":3,"buyPricePriceAdjustment":4,)"
                R"("netSellPriceCostAdjustmentEnergy":5,"netSellPriceVolumeAdjustmentEnergy":6,)"
                R"("netSellPriceVolumeAdjustmentSystem":7,"sellPricePriceAdjustment":8.25})")}},
         {"/datasets/NETBSAD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50&format=json"},
         {{"SELECT \"settDate\", \"settlementPeriod\", "
           "\"netEnergyBuyPriceCostAdjustment\"::text, \"sellPricePriceAdjust\"::text FROM "
           "\"NETBSAD\"",
           {{"2024-05-01", "40", "1.5", "8.25"}}}}});

    // The real disaggregated actions of period 40, with the fields /datasets/DISBSAD has.
    cases.push_back(
        {"DISBSAD",
         "2024-05-01",
         {{"/datasets/DISBSAD",
           Data(R"({"dataset":"DISBSAD","settlementDate":"2024-05-01","settlementPeriod":40,)"
                R"("id":1,"cost":2501.33,"volume":27.842,"soFlag":false,"storFlag":false,)"
                R"("partyId":null,"assetId":null,"isTendered":null,"service":null})")}},
         {"/datasets/DISBSAD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50&format=json"},
         {{"SELECT \"settDate\", \"settlementPeriod\", \"raw_id\"::text, \"cost\"::text, "
           "\"volume\"::text, \"soFlag\" FROM \"DISBSAD\"",
           {{"2024-05-01", "40", "1", "2501.33", "27.842", "F"}}}}});

    // The autumn change: 25 hours, asked in two windows within the 24-hour limit.
    cases.push_back(
        {"FREQ",
         "2024-10-27",
         {{"/datasets/FREQ",
           [](const InsightsCall& call) {
               const bool first = Contains(call.target, "From=2024-10-26T23:00:00Z");
               return std::string(R"({"data":[{"dataset":"FREQ","measurementTime":")") +
                      (first ? "2024-10-27T12:00:00Z" : "2024-10-27T23:30:00Z") +
                      R"(","frequency":)" + (first ? "50.01" : "49.97") + "}]}";
           }}},
         {"/datasets/FREQ?measurementDateTimeFrom=2024-10-26T23:00:00Z"
          "&measurementDateTimeTo=2024-10-27T23:00:00Z&format=json",
          "/datasets/FREQ?measurementDateTimeFrom=2024-10-27T23:00:00Z"
          "&measurementDateTimeTo=2024-10-28T00:00:00Z&format=json"},
         {{"SELECT \"reportSnapshotTime\", \"spotTime\", \"frequency\"::text FROM \"FREQ\" "
           "ORDER BY 2",
           {{"2024-10-27", "12:00:00", "50.01"}, {"2024-10-27", "23:30:00", "49.97"}}}}});

    // The real readings over the change of 26 October 2025, newest first, with readings of the
    // repeated 01:45 to 02:00 clock times (01:45Z on) before them: the later instant is the row.
    {
        std::string repeated;
        for (int second = 59 * 60 + 45; second >= 45 * 60; second -= 15) {
            repeated +=
                fmt::format(R"({{"dataset":"FREQ","measurementTime":"2025-10-26T01:{:02}:{:02}Z",)"
                            R"("frequency":51.5}},)",
                            second / 60, second % 60);
        }
        const std::string real =
            ItemsOf(InsightsSample("datasets-FREQ-2025-10-26T00-45_01-15.json"));
        cases.push_back(
            {"FREQ",
             "2025-10-26",
             {{"/datasets/FREQ",
               [answer = "{\"data\":[" + repeated + real + "]}"](const InsightsCall& call) {
                   return Contains(call.target, "From=2025-10-25T23:00:00Z")
                              ? answer
                              : std::string(R"({"data":[]})");
               }}},
             {"/datasets/FREQ?measurementDateTimeFrom=2025-10-25T23:00:00Z"
              "&measurementDateTimeTo=2025-10-26T23:00:00Z&format=json",
              "/datasets/FREQ?measurementDateTimeFrom=2025-10-26T23:00:00Z"
              "&measurementDateTimeTo=2025-10-27T00:00:00Z&format=json"},
             {{"SELECT count(*) FROM \"FREQ\" WHERE \"reportSnapshotTime\" = '2025-10-26'",
               {{"121"}}},
              {"SELECT \"spotTime\", \"frequency\"::text FROM \"FREQ\" WHERE "
               "\"reportSnapshotTime\" = '2025-10-26' AND \"spotTime\" IN ('01:00:00', "
               "'01:15:00', '01:44:45', '01:45:00', '01:59:45') ORDER BY 1",
               {{"01:00:00", "49.987"},
                {"01:15:00", "49.981"},
                {"01:45:00", "51.5"},
                {"01:59:45", "51.5"}}}}});
    }

    const auto fuel = [](const std::string& dataset) {
        std::string items;
        for (const auto& [type, generation] :
             std::vector<std::pair<std::string, int>>{{"CCGT", 9120}, {"WIND", 11002}}) {
            items += std::string(items.empty() ? "" : ",") + R"({"dataset":")" + dataset +
                     R"(","publishTime":"2024-01-15T11:30:00Z","startTime":"2024-01-15T11:00:00Z",)"
                     R"("settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":")" +
                     type + R"(","generation":)" + std::to_string(generation) + "}";
        }
        return items;
    };
    for (const std::string dataset : {"FUELHH", "FUELINST"}) {
        cases.push_back({dataset,
                         "2024-01-15",
                         {{"/datasets/" + dataset, Data(fuel(dataset))}},
                         {"/datasets/" + dataset +
                          "?settlementDateFrom=2024-01-15&settlementDateTo=2024-01-15&format=json"},
                         {{"SELECT \"startTimeOfHalfHrPeriod\", \"settlementPeriod\", "
                           "\"ccgt\"::text, \"wind\"::text FROM \"" +
                               dataset + "\"",
                           {{"2024-01-15", "23", "9120", "11002"}}}}});
    }

    // The real FUELINST reading of 12 February 2024 with Viking Link, and a Greenlink value.
    cases.push_back(
        {"FUELINST",
         "2024-02-12",
         {{"/datasets/FUELINST",
           Data(ItemsOf(InsightsSample("datasets-FUELINST-stream-2024-02-12T17-50.json")) +
                R"(,{"dataset":"FUELINST","publishTime":"2024-02-12T17:50:00Z",)"
                R"("startTime":"2024-02-12T17:45:00Z","settlementDate":"2024-02-12",)"
                R"("settlementPeriod":36,"fuelType":"INTGRNL","generation":120})")}},
         {"/datasets/FUELINST?settlementDateFrom=2024-02-12&settlementDateTo=2024-02-12"
          "&format=json"},
         {{"SELECT \"publishingPeriodCommencingTime\", \"settlementPeriod\", intvkl::text, "
           "intgrnl::text, ccgt::text, wind::text FROM \"FUELINST\" WHERE "
           "\"startTimeOfHalfHrPeriod\" = '2024-02-12'",
           {{"2024-02-12 17:50:00", "36", "-790", "120", "15842", "12829"}}}}});

    // Day-ahead values by publication, 25 hours in two windows of at most a day.
    const auto published = [](const std::string& dataset, const std::string& field) {
        return Data(R"({"dataset":")" + dataset + R"(",")" + field +
                    R"(":-321,"publishTime":"2024-10-27T10:30:00Z","startTime":)"
                    R"("2024-10-28T00:00:00Z","settlementDate":"2024-10-28","settlementPeriod":1,)"
                    R"("boundary":"N"})");
    };
    const auto autumn_windows = [](const std::string& path) {
        return std::vector<std::string>{
            path +
                "?publishDateTimeFrom=2024-10-26T23:00:00Z&publishDateTimeTo="
                "2024-10-27T23:00:00Z&format=json",
            path +
                "?publishDateTimeFrom=2024-10-27T23:00:00Z&publishDateTimeTo="
                "2024-10-28T00:00:00Z&format=json"};
    };
    {
        DatasetCase c{"MELIMBALNGC",
                      "2024-10-27",
                      {{"/datasets/IMBALNGC", published("IMBALNGC", "imbalance")},
                       {"/datasets/MELNGC", published("MELNGC", "margin")}},
                      {},
                      {{"SELECT \"settlementDate\", \"settlementPeriod\", "
                        "\"publishingPeriodCommencingTime\", \"imbalanceValue\"::text FROM "
                        "\"IMBALNGC\"",
                        {{"2024-10-28", "1", "2024-10-27 10:30:00", "-321"}}},
                       {"SELECT \"margin\"::text FROM \"MELNGC\"", {{"-321"}}}}};
        for (const char* path : {"/datasets/IMBALNGC", "/datasets/MELNGC"}) {
            for (std::string& target : autumn_windows(path)) {
                c.targets.push_back(std::move(target));
            }
        }
        cases.push_back(std::move(c));
    }
    {
        DatasetCase c{"FORDAYDEM",
                      "2024-10-27",
                      {{"/datasets/NDF", published("NDF", "demand")},
                       {"/datasets/TSDF", published("TSDF", "demand")},
                       {"/datasets/INDDEM", published("INDDEM", "demand")},
                       {"/datasets/INDGEN", published("INDGEN", "generation")}},
                      {},
                      {{"SELECT \"demand\"::text FROM \"NDF\"", {{"-321"}}},
                       {"SELECT \"demand\"::text FROM \"TSDF\"", {{"-321"}}},
                       {"SELECT \"nationalBoundaryIdentifier\", \"spnDemand\"::text FROM "
                        "\"INDDEM\"",
                        {{"N", "-321"}}},
                       {"SELECT \"spnGeneration\"::text FROM \"INDGEN\"", {{"-321"}}}}};
        for (const char* path :
             {"/datasets/NDF", "/datasets/TSDF", "/datasets/INDDEM", "/datasets/INDGEN"}) {
            for (std::string& target : autumn_windows(path)) {
                c.targets.push_back(std::move(target));
            }
        }
        cases.push_back(std::move(c));
    }

    // Outturn: the last periods of 1 May are published after its end; the window reaches a day
    // further, and the items of 2 May that it also holds are not stored.
    const auto outturn = [](const std::string& dataset) {
        std::string items;
        for (const auto& [date, period, publish] :
             std::vector<std::tuple<std::string, int, std::string>>{
                 {"2024-05-01", 47, "2024-05-01T22:30:00Z"},
                 {"2024-05-01", 48, "2024-05-01T23:00:00Z"},
                 {"2024-05-02", 1, "2024-05-01T23:30:00Z"}}) {
            items += std::string(items.empty() ? "" : ",") + R"({"dataset":")" + dataset +
                     R"(","publishTime":")" + publish +
                     R"(","startTime":"2024-05-01T22:00:00Z",)"
                     R"("settlementDate":")" +
                     date + R"(","settlementPeriod":)" + std::to_string(period) + R"(,"demand":2)" +
                     std::to_string(period) + "00}";
        }
        return Data(items);
    };
    const std::string wider_publish =
        "?publishDateTimeFrom=2024-04-30T23:00:00Z&publishDateTimeTo=2024-05-02T23:00:00Z"
        "&format=json";
    cases.push_back({"INDOITSDO",
                     "2024-05-01",
                     {{"/datasets/INDO", outturn("INDO")}, {"/datasets/ITSDO", outturn("ITSDO")}},
                     {"/datasets/INDO" + wider_publish, "/datasets/ITSDO" + wider_publish},
                     {{"SELECT \"startTimeOfHalfHrPeriod\", \"settlementPeriod\", "
                       "\"publishingPeriodCommencingTime\", \"demand\"::text FROM \"INDO\" "
                       "ORDER BY 2",
                       {{"2024-05-01", "47", "2024-05-01 23:30:00", "24700"},
                        {"2024-05-01", "48", "2024-05-02 00:00:00", "24800"}}},
                      {"SELECT \"startTimeOfHalfHrPeriod\", \"settlementPeriod\" FROM "
                       "\"ITSDO\" ORDER BY 2",
                       {{"2024-05-01", "47"}, {"2024-05-01", "48"}}}}});

    // The real daily outturn of 1 May, published at 00:15 on 2 May, beside 30 April's.
    cases.push_back(
        {"DEVINDOD",
         "2024-05-01",
         {{"/datasets/INDOD", Data(R"({"dataset":"INDOD","publishTime":"2024-04-30T23:15:00Z",)"
                                   R"("settlementDate":"2024-04-30","demand":610000},)" +
                                   ItemsOf(InsightsSample("datasets-INDOD-2024-05-01.json")))}},
         {"/datasets/INDOD" + wider_publish},
         {{"SELECT \"settlementDay\", \"volume\"::text FROM \"INDOD\"",
           {{"2024-05-01", "625461"}}}}});

    cases.push_back(
        {"NONBM",
         "2024-05-01",
         {{"/datasets/NONBM",
           Data(R"({"dataset":"NONBM","publishTime":"2024-05-01T23:05:00Z",)"
                R"("startTime":"2024-05-01T22:30:00Z","settlementDate":"2024-05-01",)"
                R"("settlementPeriod":48,"generation":12},)"
                R"({"dataset":"NONBM","publishTime":"2024-05-01T23:35:00Z",)"
                R"("startTime":"2024-05-01T23:00:00Z","settlementDate":"2024-05-02",)"
                R"("settlementPeriod":1,"generation":7})")}},
         {"/datasets/NONBM?from=2024-04-30T23:00:00Z&to=2024-05-02T23:00:00Z&format=json"},
         {{"SELECT \"startTimeOfHalfHrPeriod\", \"settlementPeriod\", \"storVolume\"::text FROM "
           "\"NONBM\"",
           {{"2024-05-01", "48", "12"}}}}});

    cases.push_back(
        {"MID",
         "2024-05-01",
         {{"/datasets/MID",
           Data(R"({"dataset":"MID","startTime":"2024-05-01T10:00:00Z","dataProvider":"APXMIDP",)"
                R"("settlementDate":"2024-05-01","settlementPeriod":23,"price":71.5,)"
                R"("volume":1200.25})")}},
         {"/datasets/MID?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
          "&settlementPeriodTo=50&format=json"},
         {{"SELECT \"marketIndexDataProviderId\", \"settlementPeriod\", "
           "\"marketIndexPrice\"::text, \"marketIndexVolume\"::text FROM \"MID\"",
           {{"APXMIDP", "23", "71.5", "1200.25"}}}}});

    const std::string may1_publish =
        "?publishDateTimeFrom=2024-04-30T23:00:00Z&publishDateTimeTo=2024-05-01T23:00:00Z"
        "&format=json";
    const auto daily = [](const std::string& dataset, const std::string& field) {
        return Data(R"({"dataset":")" + dataset +
                    R"(","publishTime":"2024-05-01T14:00:00Z","forecastDate":"2024-05-05",")" +
                    field + R"(":31000})");
    };
    cases.push_back({"DEMMF2T14D",
                     "2024-05-01",
                     {{"/datasets/NDFD", daily("NDFD", "demand")},
                      {"/datasets/TSDFD", daily("TSDFD", "demand")},
                      {"/datasets/OCNMFD", daily("OCNMFD", "surplus")},
                      {"/datasets/OCNMFD2", daily("OCNMFD2", "margin")}},
                     {"/datasets/NDFD" + may1_publish, "/datasets/TSDFD" + may1_publish,
                      "/datasets/OCNMFD" + may1_publish, "/datasets/OCNMFD2" + may1_publish},
                     {{"SELECT \"dayOfForecast\", \"publishingPeriodCommencingTime\", "
                       "\"demand\"::text FROM \"NDFD\"",
                       {{"2024-05-05", "2024-05-01 15:00:00", "31000"}}},
                      {"SELECT \"demand\"::text FROM \"TSDFD\"", {{"31000"}}},
                      {"SELECT \"margin\"::text FROM \"OCNMFD\"", {{"31000"}}},
                      {"SELECT \"margin\"::text FROM \"OCNMFD2\"", {{"31000"}}}}});

    // The weekly forecasts: the real TSDFW of 2 May, and of the publications of surplus and
    // margin for 2 to 156 weeks ahead (the real surplus history answer, with two weeks more) the
    // weeks 2 to 52 ahead.
    const std::string may2_publish =
        "?publishDateTimeFrom=2024-05-01T23:00:00Z&publishDateTimeTo=2024-05-02T23:00:00Z"
        "&format=json";
    cases.push_back(
        {"DEMMF2T52W",
         "2024-05-02",
         {{"/datasets/NDFW",
           Data(R"({"dataset":"NDFW","publishTime":"2024-05-02T13:45:00Z","year":2024,)"
                R"("week":20,"demand":27000})")},
          {"/datasets/TSDFW", Body(InsightsSample("datasets-TSDFW-2024-05-01.json"))},
          {"/datasets/OCNMF3Y",
           Data(AsDatasetItems(InsightsSample("forecast-surplus-weekly-history-2024-05-01.json"),
                               "OCNMF3Y") +
                R"(,{"dataset":"OCNMF3Y","publishTime":"2024-04-30T23:17:00Z","week":19,)"
                R"("year":2024,"surplus":1},{"dataset":"OCNMF3Y","publishTime":)"
                R"("2024-04-30T23:17:00Z","week":19,"year":2025,"surplus":1})")},
          {"/datasets/OCNMF3Y2",
           Data(R"({"dataset":"OCNMF3Y2","publishTime":"2024-05-01T23:17:00Z","week":20,)"
                R"("year":2024,"margin":4100})")}},
         {"/datasets/NDFW" + may2_publish, "/datasets/TSDFW" + may2_publish,
          "/datasets/OCNMF3Y" + may2_publish, "/datasets/OCNMF3Y2" + may2_publish},
         {{"SELECT \"calendarWeekNumber\", \"demand\"::text FROM \"NDFW\"", {{"20", "27000"}}},
          {"SELECT count(*) FROM \"TSDFW\"", {{"51"}}},
          {"SELECT count(*), min(\"publishingPeriodCommencingTime\") FROM \"OCNMFW\"",
           {{"51", "2024-05-01 00:17:00"}}},
          {"SELECT \"calendarWeekNumber\", \"margin\"::text FROM \"OCNMFW\" WHERE "
           "\"calendarWeekNumber\" IN (20, 18) ORDER BY 1",
           {{"18", "6364"}, {"20", "12950"}}},
          {"SELECT count(*) FROM \"OCNMFW\" WHERE \"calendarWeekNumber\" = 19", {{"0"}}},
          {"SELECT \"calendarWeekNumber\", \"publishingPeriodCommencingTime\", \"margin\"::text "
           "FROM \"OCNMFW2\"",
           {{"20", "2024-05-02 00:17:00", "4100"}}}}});

    // Every hourly publication of a date: the real answers for week 1 of 2024, 52 weeks ahead of
    // the publications of 2 January 2023.
    const std::string jan2_publish =
        "?publishDateTimeFrom=2023-01-02T00:00:00Z&publishDateTimeTo=2023-01-03T00:00:00Z"
        "&format=json";
    cases.push_back(
        {"DEMMF2T52W",
         "2023-01-02",
         {{"/datasets/NDFW", Data("")},
          {"/datasets/TSDFW", Data("")},
          {"/datasets/OCNMF3Y",
           Data(AsDatasetItems(InsightsSample("forecast-surplus-weekly-evolution-2024-1.json"),
                               "OCNMF3Y", "2023-01-02"))},
          {"/datasets/OCNMF3Y2", Data("")}},
         {"/datasets/NDFW" + jan2_publish, "/datasets/TSDFW" + jan2_publish,
          "/datasets/OCNMF3Y" + jan2_publish, "/datasets/OCNMF3Y2" + jan2_publish},
         {{"SELECT count(*), count(DISTINCT \"publishingPeriodCommencingTime\"), "
           "min(\"calendarWeekNumber\"), max(\"margin\")::text FROM \"OCNMFW\" WHERE "
           "\"publishingPeriodCommencingTime\" < '2024-01-01'",
           {{"24", "24", "1", "10777"}}}}});

    cases.push_back(
        {"SOSOP",
         "2024-05-01",
         {{"/datasets/SOSO",
           Data(R"({"dataset":"SOSO","publishTime":"2024-05-01T09:00:00Z",)"
                R"("senderIdentification":"10X1001A1001A515","receiverIdentification":)"
                R"("10X1001A1001A39W","contractIdentification":"NGET_RTE_1","resourceProvider":)"
                R"(null,"tradeDirection":"A01","tradeQuantity":50,"tradePrice":80.5,)"
                R"("traderUnit":"IFA","startTime":"2024-05-01T10:00:00Z","endTime":)"
                R"("2024-05-01T11:00:00Z","settlementDate":"2024-05-01"})")}},
         {"/datasets/SOSO" + may1_publish},
         {{"SELECT \"startTime\", \"date\", \"tradeDirection\", \"contractIdentification\", "
           "\"tradeQuantity\"::text, \"tradePrice\"::text FROM \"SOSO\"",
           {{"11:00:00", "2024-05-01", "A01", "NGET_RTE_1", "50", "80.5"}}}}});

    cases.push_back(
        {"SYSWARN",
         "2024-05-01",
         {{"/datasets/SYSWARN", Data(R"({"dataset":"SYSWARN","publishTime":"2024-05-01T11:00:00Z",)"
                                     R"("warningText":"NISM: low margin"})")}},
         {"/datasets/SYSWARN" + may1_publish},
         {{"SELECT \"warningDateTime\", \"warningText\" FROM \"SYSWARN\"",
           {{"2024-05-01 12:00", "NISM: low margin"}}}}});

    // Keyed on the day measured, with the reference temperatures.
    cases.push_back(
        {"TEMP",
         "2024-05-01",
         {{"/temperature",
           Data(R"({"measurementDate":"2024-05-01","publishTime":"2024-05-02T08:30:00Z",)"
                R"("temperature":11.2,"temperatureReferenceAverage":10.6,)"
                R"("temperatureReferenceHigh":13.9,"temperatureReferenceLow":7.4},)"
                R"({"measurementDate":"2024-05-02","publishTime":"2024-05-03T08:30:00Z",)"
                R"("temperature":12.5,"temperatureReferenceAverage":10.7,)"
                R"("temperatureReferenceHigh":14.0,"temperatureReferenceLow":7.5})")}},
         // The day after too, whether or not `to` is included; only the day asked is kept.
         {"/temperature?from=2024-05-01&to=2024-05-02&format=json"},
         {{"SELECT \"publishingPeriodCommencingTime\", \"temperature\"::text, "
           "\"normalReferenceTemperature\"::text, \"lowReferenceTemperature\"::text, "
           "\"highReferenceTemperature\"::text FROM \"TEMP\"",
           {{"2024-05-01", "11.2", "10.6", "7.4", "13.9"}}}}});

    const std::string publish_fields =
        R"("publishTime":"2024-05-01T12:00:00Z","forecastDate":"2024-05-10","outputUsable":1500)";
    cases.push_back(
        {"FOU2T14D",
         "2024-05-01",
         {{"/datasets/FOU2T14D",
           Data(R"({"dataset":"FOU2T14D","fuelType":"WIND",)" + publish_fields +
                R"(,"systemZone":"B","forecastDateTimezone":null,"biddingZone":"10YGB----------A",)"
                R"("interconnectorName":null,"interconnector":false})")}},
         {"/datasets/FOU2T14D" + may1_publish},
         {{"SELECT \"fuelType\", \"dayOfForecastOu\", \"systemZone\", \"outputUsable\"::text "
           "FROM \"FOU2T14D\"",
           {{"WIND", "2024-05-10", "B", "1500"}}}}});
    // The weeks 2 to 52 ahead of a publication of 1 May 2024 (week 18) of the weeks 2 to 156.
    std::string availability;
    for (const auto& [week, year] : std::vector<std::pair<int, int>>{
             {19, 2024}, {20, 2024}, {18, 2025}, {19, 2025}, {30, 2026}}) {
        availability += fmt::format(
            R"({}{{"dataset":"FOU2T3YW","fuelType":"WIND","publishTime":"2024-05-01T12:00:00Z",)"
            R"("systemZone":"B","calendarWeekNumber":{},"year":{},"outputUsable":{},)"
            R"("biddingZone":"10YGB----------A","interconnectorName":null,"interconnector":false}})",
            availability.empty() ? "" : ",", week, year, 1000 + week);
    }
    cases.push_back({"FOU2T52W",
                     "2024-05-01",
                     {{"/datasets/FOU2T3YW", Data(availability)}},
                     {"/datasets/FOU2T3YW" + may1_publish},
                     {{"SELECT \"fuelType\", \"year\", \"calendarWeekNumber\", "
                       "\"outputUsable\"::text, \"publishingPeriodCommencingTime\" FROM "
                       "\"FOU2T52W\" ORDER BY 2, 3",
                       {{"WIND", "2024", "20", "1020", "2024-05-01 13:00:00"},
                        {"WIND", "2025", "18", "1018", "2024-05-01 13:00:00"}}}}});

    // Asked in windows of at most 4 hours.
    std::vector<std::string> four_hours;
    for (int hour = 0; hour < 24; hour += 4) {
        const auto at = [](int h) {
            return h == 0 ? std::string("2024-04-30T23:00:00Z")
                          : fmt::format("2024-05-01T{:02}:00:00Z", h - 1);
        };
        four_hours.push_back(fmt::format(
            "/datasets/UOU2T14D?publishDateTimeFrom={}&publishDateTimeTo={}&format=json", at(hour),
            at(hour + 4)));
    }
    cases.push_back({"UOU2T14D",
                     "2024-05-01",
                     {{"/datasets/UOU2T14D",
                       Data(R"({"dataset":"UOU2T14D","fuelType":"CCGT","nationalGridBmUnit":)"
                            R"("DRAXX-1","bmUnit":"T_DRAXX-1",)" +
                            publish_fields + "}")}},
                     four_hours,
                     {{"SELECT \"bmUnitName\", \"fuelType\", \"dayOfForecastOu\", "
                       "\"outputUsable\"::text FROM \"UOU2T14D\"",
                       {{"T_DRAXX-1", "CCGT", "2024-05-10", "1500"}}}}});
    return cases;
}

class InsightsTable : public InsightsRunFixture {
  protected:
    // Runs the service for one date as a user would; the status, or empty at the time limit.
    std::optional<int> Run(const std::string& service, const std::string& date,
                           std::string& output) {
        DataRunOutcome run = RunInsights(service, date, date);
        output = run.console + run.errors;
        return run.status;
    }

    InsightsApiRules rules_;
};

TEST_F(InsightsTable, EveryDatasetOfOneDateIsAskedWithinTheApisRulesAndStored) {
    std::map<std::string, Answer> answers;
    std::mutex lock;
    FakeInsightsApi insights(rules_.Checked([&](const InsightsCall& call) {
        std::lock_guard held(lock);
        auto found = answers.find(call.path);
        if (found == answers.end()) {
            return InsightsAnswer{404, "{}", {}};
        }
        std::string body = found->second(call);
        if (std::optional<std::string> fault = rules_.ShapeFault(call.path, body)) {
            ADD_FAILURE() << call.path << ": " << *fault;
        }
        return InsightsAnswer{200, std::move(body), {}};
    }));

    std::size_t before = 0;
    for (const DatasetCase& c : Cases()) {
        SCOPED_TRACE(c.service + " " + c.date);
        {
            std::lock_guard held(lock);
            answers = c.answers;
        }
        std::string output;
        ASSERT_EQ(Run(c.service, c.date, output), 0) << output;

        std::vector<std::string> targets;
        const std::vector<InsightsCall> calls = insights.Calls();
        for (std::size_t i = before; i < calls.size(); ++i) {
            targets.push_back(calls[i].target);
        }
        before = calls.size();
        EXPECT_EQ(targets, c.targets);
        for (const auto& [query, rows] : c.rows) {
            EXPECT_EQ(database_->Query(query), rows) << query;
        }
        for (const std::string& line : c.shown) {
            const std::size_t at = output.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << output;
            EXPECT_EQ(output.find(line, at + 1), std::string::npos) << line << "\n" << output;
        }
    }
}

TEST_F(InsightsTable, TheFakeRefusesWhatTheApiRefuses) {
    struct Case {
        std::string target;
        int status;  // 0: taken
    };
    const Case cases[] = {
        // The stream endpoints take no format; SEL takes no settlement periods.
        {"/datasets/PN/stream?from=2024-05-01&to=2024-05-01&format=json", 400},
        {"/datasets/SEL?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1", 400},
        {"/datasets/SEL?from=2024-04-30T23:00:00Z&to=2024-05-01T23:00:00Z&format=json", 0},
        // 25 hours against FREQ's and NDF's limits; INDOD's two years.
        {"/datasets/FREQ?measurementDateTimeFrom=2024-10-26T23:00:00Z"
         "&measurementDateTimeTo=2024-10-28T00:00:00Z",
         400},
        {"/datasets/FREQ?measurementDateTimeFrom=2024-10-26T23:00:00Z"
         "&measurementDateTimeTo=2024-10-27T23:00:00Z",
         0},
        {"/datasets/NDF?publishDateTimeFrom=2024-10-26T23:00:00Z"
         "&publishDateTimeTo=2024-10-28T00:00:00Z",
         400},
        {"/datasets/INDOD?publishDateTimeFrom=2022-01-01T00:00:00Z"
         "&publishDateTimeTo=2024-01-03T00:00:00Z",
         400},
        {"/datasets/INDOD?publishDateTimeFrom=2024-01-01T00:00:00Z", 400},
        {"/temperature?from=2024-05-01T00:00:00Z&to=2024-05-01", 400},
        {"/forecast/surplus/weekly?range=52W", 404},
        {"/forecast/surplus/weekly/history?publishTime=2024-05-01T23:00:00Z&range=53W", 400},
    };
    for (const Case& c : cases) {
        const std::size_t mark = c.target.find('?');
        const std::optional<InsightsAnswer> refusal =
            rules_.Refusal({c.target.substr(0, mark), c.target});
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.target;
    }
    EXPECT_EQ(rules_.Limit("/datasets/FREQ"), std::chrono::hours{24});
    EXPECT_EQ(rules_.Limit("/datasets/SOSO"), std::chrono::hours{24});
    EXPECT_EQ(rules_.Limit("/datasets/MELNGC"), std::chrono::hours{24});
    EXPECT_EQ(rules_.Limit("/datasets/OCNMFD2"), std::chrono::hours{7 * 24});
    EXPECT_EQ(rules_.Limit("/datasets/INDOD"), std::chrono::hours{731 * 24});
    EXPECT_EQ(rules_.Limit("/datasets/TSDFW"), std::chrono::hours{366 * 24});
    EXPECT_EQ(rules_.Limit("/datasets/INDO"), std::nullopt);
}

TEST_F(InsightsTable, TheFakeTellsAnswersOfAnotherShape) {
    const std::string item = R"({"measurementTime":"2024-05-01T00:00:00Z","frequency":50})";
    EXPECT_EQ(rules_.ShapeFault("/datasets/FREQ", "{\"data\":[" + item + "]}"), std::nullopt);
    EXPECT_TRUE(rules_.ShapeFault("/datasets/FREQ", "[" + item + "]"));
    EXPECT_TRUE(rules_.ShapeFault("/datasets/BOALF/stream", "{\"data\":[]}"));
    EXPECT_EQ(rules_.ShapeFault("/datasets/BOALF/stream", "[]"), std::nullopt);
    EXPECT_EQ(rules_.ShapeFault(
                  "/temperature",
                  R"({"data":[{"measurementDate":"2024-05-01","temperatureReferenceLow":7.4}]})"),
              std::nullopt);
    // A legacy name is no field of the item schema.
    EXPECT_EQ(rules_.ShapeFault("/datasets/FREQ", R"({"data":[{"frequency":50,"spotTime":"x"}]})"),
              "item 1 has a field \"spotTime\" that the item schema has not");
}

// A refused request ends the run with what the API said after the status.
TEST_F(InsightsTable, ARefusalsErrorTextFollowsTheStatusInTheFatalLine) {
    FakeInsightsApi insights([](const InsightsCall&) {
        return InsightsAnswer{
            400,
            R"({"type":"https://tools.ietf.org/html/rfc7231#section-6.5.1","title":)"
            R"("One or more validation errors occurred.","status":400,"errors":)"
            R"({"measurementDateTimeTo":["The range must not exceed 24 hours.\nSee the docs."]}})",
            {}};
    });

    std::string output;
    ASSERT_EQ(Run("FREQ", "2024-05-01", output), 1) << output;
    EXPECT_TRUE(Contains(
        output,
        " error extracting data from ELEXON: error extracting data for: FREQ: GET "
        "/datasets/FREQ?measurementDateTimeFrom=2024-04-30T23:00:00Z&measurementDateTimeTo="
        "2024-05-01T23:00:00Z&format=json: error status was 400 instead of 200: \"One or more "
        "validation errors occurred. measurementDateTimeTo: The range must not exceed 24 "
        "hours.\\nSee the docs.\"\n"))
        << output;
    EXPECT_EQ(insights.Calls().size(), 1u) << "a refusal is not tried again";
}

}  // namespace
}  // namespace tarnwick::testing
