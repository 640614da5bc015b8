/*
 * Feeds Insights response bodies, real samples and handwritten ones, through InsightsReader and
 * compares the legacy records that come out, rendered as JSON. On the way times move from UTC to
 * the Great Britain clock, spans of settlement periods become one record per period, fuel items
 * join into one row, and of several items for one row the latest wins. Bad input comes back as an
 * error naming the dataset and, where it applies, the item. Values that are changed or left out go
 * to a notices stream instead, and the reader remembers what it has already named there.
 */
#include "transformation/insights_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/support/record_json.hpp"
#include "tests/support/row_text.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;

// A file that cannot be opened gives an empty text and no error of its own; the reading then fails
// with a body that is not JSON. Binary mode keeps the bytes as they are on disk.
std::string Sample(const std::string& name) {
    std::ifstream in(std::string{TARNWICK_SOURCE_DIR} + "/testdata/insights/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so notices and the memory of what was named start
// empty. Several reads within one test share both, which the tests of notices given once rely on.
class InsightsReaderTest : public ::testing::Test {
  protected:
    // Reads a body that should succeed. Fatal assertions cannot be used in a function that returns
    // a value, so a failure is recorded and an empty list returned; callers assert the size before
    // they index.
    std::vector<Record> Read(const std::string& dataset, std::string body) {
        Result<ParsedResponse> parsed = reader_.Read({"SERVICE", std::move(body), {dataset}});
        EXPECT_TRUE(parsed.ok()) << parsed.error().text();
        if (!parsed) {
            return {};
        }
        EXPECT_EQ(parsed->service, "SERVICE");
        return RowsAsRecords(*parsed);
    }

    // Reads a body that should fail. If it succeeds after all, the empty text returned also fails
    // the caller's comparison.
    std::string ReadError(const std::string& dataset, std::string body) {
        Result<ParsedResponse> parsed = reader_.Read({"SERVICE", std::move(body), {dataset}});
        EXPECT_FALSE(parsed.ok()) << body;
        return parsed ? std::string{} : parsed.error().text();
    }

    // Must stay above reader_: members are built in order of declaration, and the reader is built
    // on this stream.
    std::ostringstream notices_;
    InsightsReader reader_{notices_};
};

TEST_F(InsightsReaderTest, FrequencyReadingsOnTheGreatBritainClock) {
    const std::vector<Record> records = Read("FREQ", Sample("datasets-FREQ-2026-10-14T19-54.json"));

    ASSERT_EQ(records.size(), 8u);
    // 19:56 UTC in October is 20:56 British Summer Time; the number keeps its text.
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "FREQ"},
                                              {"activeFlag", "Y"},
                                              {"reportSnapshotTime", "2026-10-14"},
                                              {"spotTime", "20:56:00"},
                                              {"frequency", "49.887"}}));
    EXPECT_EQ(RecordAsJson(records[4])["frequency"], "49.98");
    // The rows run from newest to oldest: seven steps of 15 seconds before 20:56:00 is 20:54:15.
    EXPECT_EQ(RecordAsJson(records[7])["spotTime"], "20:54:15");
}

TEST_F(InsightsReaderTest, BmUnitLevelsKeepOneRecordPerRowOfTheTable) {
    const std::vector<Record> records = Read("MILS", Sample("datasets-MILS-2024-05-01T10-11.json"));

    // 300 items of 300 rows: eight units without a "bmUnit" are keyed by their National Grid name.
    ASSERT_EQ(records.size(), 300u);
    // Period 25 starts 24 half hours after midnight on the local clock, at 12:00, which agrees
    // with timeFrom.
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "MIL"},
                                              {"activeFlag", "Y"},
                                              {"bmUnitID", "E_BURWB-1"},
                                              {"ngcBMUnitName", "BURWB-1"},
                                              {"settlementDate", "2024-05-01"},
                                              {"settlementPeriod", "25"},
                                              {"timeFrom", "2024-05-01 12:00:00"},
                                              {"timeTo", "2024-05-01 12:30:00"},
                                              {"milLevelFrom", "-37"},
                                              {"milLevelTo", "-37"}}));
    std::set<std::string> units_without_bm_unit;
    for (const Record& record : records) {
        const json row = RecordAsJson(record);
        // A unit without a "bmUnit" gets its National Grid name in both members, so equal names
        // pick out these rows. The lookup on a const json needs both keys to be present.
        if (row["bmUnitID"] == row["ngcBMUnitName"]) {
            units_without_bm_unit.insert(row["bmUnitID"].get<std::string>());
        }
    }
    EXPECT_EQ(units_without_bm_unit,
              (std::set<std::string>{"IMD-CAPT1", "IMD-EGEN1", "IMG-CAPT1", "IMG-EGEN1", "RUSHB-1",
                                     "TYLNB-1", "UNPKD-1", "UNPKD-2"}));
}

TEST_F(InsightsReaderTest, AcceptancesFromABareArrayWithFlags) {
    const std::vector<Record> records =
        Read("BOALF", Sample("datasets-BOALF-stream-2024-05-01.json"));

    // 300 acceptances, seven of them over two periods (four more end on the boundary of the
    // second); two acceptances of a unit over the same minutes are both kept.
    ASSERT_EQ(records.size(), 307u);
    // The acceptance starts at 23:59 UTC on 1 May, which is 00:59 on 2 May in summer time, so its
    // date is 2 May. It ends at 01:00, exactly where period 2 ends.
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "BOALF"},
                                              {"activeFlag", "Y"},
                                              {"bmUnitID", "T_SGRWO-1"},
                                              {"ngcBMUnitName", "SGRWO-1"},
                                              {"settlementDate", "2024-05-02"},
                                              {"settlementPeriod", "2"},
                                              {"timeFrom", "2024-05-02 00:59:00"},
                                              {"timeTo", "2024-05-02 01:00:00"},
                                              {"bidOfferLevelFrom", "50"},
                                              {"bidOfferLevelTo", "100"},
                                              {"bidOfferAcceptanceNumber", "6182"},
                                              {"acceptanceTime", "2024-05-02 00:22:00"},
                                              {"deemedBidOfferFlag", "F"},
                                              {"soFlag", "F"},
                                              {"storProviderFlag", "F"},
                                              {"rrInstructionFlag", "F"}}));
    // Keyed by period, so a row wrongly made for period 3 would appear as a second entry.
    std::map<std::string, std::string> acceptance_of_period;
    std::set<std::string> acceptances_over_the_same_minutes;
    for (const Record& record : records) {
        const json row = RecordAsJson(record);
        if (row["bmUnitID"] == "T_SGRWO-1" && row["timeFrom"] == "2024-05-02 00:59:00") {
            acceptance_of_period[row["settlementPeriod"]] = row["bidOfferAcceptanceNumber"];
        }
        if (row["bmUnitID"] == "E_ILMEB-1" && row["settlementPeriod"] == "2" &&
            row["timeFrom"] == "2024-05-02 00:45:00") {
            acceptances_over_the_same_minutes.insert(row["bidOfferAcceptanceNumber"]);
        }
    }
    // Settlement periods 2 to 3, ending at 00:00 UTC: no minute of period 3.
    EXPECT_EQ(acceptance_of_period, (std::map<std::string, std::string>{{"2", "6182"}}));
    EXPECT_EQ(acceptances_over_the_same_minutes, (std::set<std::string>{"3656", "3657"}));
}

TEST_F(InsightsReaderTest, NoSpanOfSettlementPeriodsEndsTheReading) {
    struct Case {
        std::string span;
        std::vector<std::string> periods;
    };
    // An end before the start runs to the last period of the date: 45 to 2 on 31 March gives 45
    // and 46, as that day has 23 hours, and 15 to 14 on a day of 24 hours gives 15 to 48. An end
    // that cannot be read, 1e9 or the string "4", leaves just the starting period. A start of 0
    // gives no record at all.
    const Case cases[] = {
        // Ending on the next day: the rest of its date, of 46 periods in spring.
        {R"("settlementDate":"2024-03-31","settlementPeriodFrom":45,"settlementPeriodTo":2)",
         {"45", "46"}},
        {R"("settlementDate":"2024-05-01","settlementPeriodFrom":15,"settlementPeriodTo":14)",
         {"15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26",
          "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38",
          "39", "40", "41", "42", "43", "44", "45", "46", "47", "48"}},
        {R"("settlementDate":"2024-05-01","settlementPeriodFrom":1,"settlementPeriodTo":1e9)",
         {"1"}},
        {R"("settlementDate":"2024-05-01","settlementPeriodFrom":3,"settlementPeriodTo":"4")",
         {"3"}},
        {R"("settlementDate":"2024-05-01","settlementPeriodFrom":0,"settlementPeriodTo":1)", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> periods;
        // The items hold no times, so nothing but the span decides which periods come out.
        for (const Record& record : Read("BOALF", "[{" + c.span + "}]")) {
            periods.push_back(RecordAsJson(record)["settlementPeriod"]);
        }
        EXPECT_EQ(periods, c.periods) << c.span;
    }
    // Only the first unreadable span of the run is named.
    EXPECT_EQ(notices_.str(),
              "BOALF field \"settlementPeriodTo\": 1e9 is not a settlement period: stored under "
              "settlementPeriodFrom 1 (named once a run)\n");
}

// Each real sample of a dataset, as the legacy record type its first record becomes.
TEST_F(InsightsReaderTest, RealSamplesOfOtherDatasets) {
    struct Case {
        const char* dataset;
        const char* file;
        std::size_t records;
        json first;
    };
    // The record type often differs from the dataset's name: NTB gives NDB, TSDFW gives WT, OCNMFW
    // gives WM and DISBSAD gives DISAG. In the first case 01:21 lies within period 3, which runs
    // from 01:00 to 01:30 on the local clock.
    const Case cases[] = {
        {"NTB",
         "datasets-NTB-stream-2024-05-01.json",
         15,
         {{"recordType", "NDB"},
          {"activeFlag", "Y"},
          {"bmUnitID", "T_FOYE-1"},
          {"ngcBMUnitName", "FOYE-1"},
          {"settlementDate", "2024-05-02"},
          {"settlementPeriod", "3"},
          {"effectiveTime", "2024-05-02 01:21:00"},
          {"noticeToDeliverBids", "2"}}},
        {"INDOD",
         "datasets-INDOD-2024-05-01.json",
         1,
         {{"recordType", "INDOD"},
          {"activeFlag", "Y"},
          {"settlementDay", "2024-05-01"},
          {"volume", "625461"}}},
        {"TSDFW",
         "datasets-TSDFW-2024-05-01.json",
         51,
         {{"recordType", "WT"},
          {"activeFlag", "Y"},
          {"calendarWeekNumber", "20"},
          {"publishingPeriodCommencingTime", "2024-05-02 14:45:00"},
          {"demand", "29780"}}},
        // A winter publication time stays on the hour it was sent.
        {"OCNMFW",
         "forecast-surplus-weekly-evolution-2024-1.json",
         300,
         {{"recordType", "WM"},
          {"activeFlag", "Y"},
          {"calendarWeekNumber", "1"},
          {"publishingPeriodCommencingTime", "2023-01-02 00:12:00"},
          {"margin", "10777"}}},
        // The publication in force at the end of 30 April 2024, as the history endpoint answers.
        {"OCNMFW",
         "forecast-surplus-weekly-history-2024-05-01.json",
         51,
         {{"recordType", "WM"},
          {"activeFlag", "Y"},
          {"calendarWeekNumber", "20"},
          {"publishingPeriodCommencingTime", "2024-05-01 00:17:00"},
          {"margin", "12950"}}},
        // Two actions of one period, told apart by their id.
        {"DISBSAD",
         "datasets-DISBSAD-2024-05-01-40.json",
         2,
         {{"recordType", "DISAG"},
          {"activeFlag", "Y"},
          {"settDate", "2024-05-01"},
          {"settlementPeriod", "40"},
          {"id", "1"},
          {"cost", "2501.33"},
          {"volume", "27.842"},
          {"soFlag", "F"},
          {"bsaaSTORProviderFlag", "F"}}},
    };
    for (const Case& c : cases) {
        // One reader takes the samples in turn, so nothing kept from one dataset may leak into the
        // records of the next.
        const std::vector<Record> records = Read(c.dataset, Sample(c.file));
        ASSERT_EQ(records.size(), c.records) << c.dataset;
        EXPECT_EQ(RecordAsJson(records[0]), c.first) << c.dataset;
    }
}

TEST_F(InsightsReaderTest, NullMissingAndUnknownFields) {
    // A null bid and a null nationalGridBmUnit leave their members out, just as a field that never
    // came does. Unknown fields are skipped whole, with any nesting inside them. Numbers are
    // written plainly: 1.50 becomes 1.5 and 2e3 becomes 2000.
    const std::vector<Record> records = Read("BOD", R"({"data":[
        {"bmUnit":"T_A","settlementDate":"2024-01-15","settlementPeriod":3,"pairId":-1,
         "timeFrom":"2024-01-15T01:00:00Z","timeTo":"2024-01-15T01:30:00Z",
         "levelFrom":1.50,"levelTo":2e3,"bid":null,"offer":-12.125,
         "nationalGridBmUnit":null,"extra":{"nested":[1,2,{"x":3}]},"more":[true]}
        ],"metadata":{"datasets":["BOD"]}})");

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "BOD"},
                                              {"activeFlag", "Y"},
                                              {"bmUnitID", "T_A"},
                                              {"settlementDate", "2024-01-15"},
                                              {"settlementPeriod", "3"},
                                              {"timeFrom", "2024-01-15 01:00:00"},
                                              {"timeTo", "2024-01-15 01:30:00"},
                                              {"bidOfferPairNumber", "-1"},
                                              {"bidOfferLevelFrom", "1.5"},
                                              {"bidOfferLevelTo", "2000"},
                                              {"offerPrice", "-12.125"}}));
}

TEST_F(InsightsReaderTest, SystemWarningAndTemperatureTakeTheirMembersForms) {
    const std::vector<Record> warnings =
        Read("SYSWARN",
             R"({"data":[{"publishTime":"2024-05-01T11:00:59Z","warningText":"NISM \"high\""}]})");
    ASSERT_EQ(warnings.size(), 1u);
    // The member has no seconds, so 11:00:59Z becomes 12:00 in summer time: cut, not rounded up to
    // 12:01. The escaped quotes of the JSON arrive as plain quotes.
    EXPECT_EQ(RecordAsJson(warnings[0]), json({{"recordType", "SYSWARN"},
                                               {"activeFlag", "Y"},
                                               {"warningDateTime", "2024-05-01 12:00"},
                                               {"warningText", "NISM \"high\""}}));

    const std::vector<Record> temperatures = Read(
        "TEMP",
        R"({"data":[{"measurementDate":"2024-03-30","publishTime":"2024-03-30T23:30:00Z","temperature":9.3}]})");
    ASSERT_EQ(temperatures.size(), 1u);
    // 23:30Z on 30 March is still winter time, so the date stays. Summer time starts at 01:00Z the
    // next day, and adding its hour too early would give 31 March.
    EXPECT_EQ(RecordAsJson(temperatures[0])["publishingPeriodCommencingTime"], "2024-03-30");
}

TEST_F(InsightsReaderTest, FuelItemsMakeOneRecordPerTimeWithAColumnPerFuel) {
    const std::string body = R"({"data":[
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9120},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"WIND","generation":11002},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"BIOGAS","generation":5},
        {"publishTime":"2024-01-15T11:10:00Z","startTime":"2024-01-15T11:05:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9100},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"INTNSL","generation":-1398}
        ]})";

    // Items join by their time and not by being neighbours: INTNSL comes after the 11:10 item and
    // still lands in the 11:05 row. Five items thus make two rows, and BIOGAS adds no column to
    // the first.
    const std::vector<Record> records = Read("FUELINST", body);

    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(RecordAsJson(records[0]),
              json({{"recordType", "FUELINST"},
                    {"activeFlag", "Y"},
                    {"startTimeOfHalfHrPeriod", "2024-01-15"},
                    {"settlementPeriod", "23"},
                    {"publishingPeriodCommencingTime", "2024-01-15 11:05:00"},
                    {"ccgt", "9120"},
                    {"wind", "11002"},
                    {"intnsl", "-1398"}}));
    EXPECT_EQ(RecordAsJson(records[1])["ccgt"], "9100");
    // A fuel type without a column is named once, however often it comes.
    Read("FUELINST", body);
    EXPECT_EQ(notices_.str(), "FUELINST BIOGAS has no column: its values are not stored\n");
}

// An empty array, a null "data" and an empty bare array all mean no records and no error. A body
// without any array of items is a fault instead, as FaultsNameTheDatasetAndWhatWasWrong shows.
TEST_F(InsightsReaderTest, EmptyAnswers) {
    EXPECT_TRUE(Read("FREQ", R"({"data":[]})").empty());
    EXPECT_TRUE(Read("FREQ", R"({"metadata":{},"data":null})").empty());
    EXPECT_TRUE(Read("PN", "[]").empty());
}

// A large answer's items are read a batch at a time apart from its envelope; an envelope the
// reader does not recognise at a glance (here a key written with escapes) is read whole by the
// streaming parser. Both must give the same rows, and a fault the same item number.
TEST_F(InsightsReaderTest, ItemsReadInBatchesGiveWhatTheStreamingParserGives) {
    std::string items;
    constexpr int kItems = 30000;  // some 2.5 MB: several batches
    // Each item has its own second of the day, up to 08:19:59Z for the last, so no two share a row
    // and 30000 items give 30000 records. The note is there to mislead a search for the end of an
    // item: its string holds a closing brace, an escaped quote, a closing bracket and an opening
    // brace.
    for (int i = 0; i < kItems; ++i) {
        items += fmt::format(
            R"({}{{"measurementTime":"2024-05-01T{:02}:{:02}:{:02}Z","note":{{"said":["}}\"]{{",)"
            R"(1.5e3,true,null]}},"frequency":{}.{:03}}})",
            i == 0 ? "" : ",\n ", i / 3600 % 24, i / 60 % 60, i % 60, 49 + i % 2, i % 1000);
    }
    // The note's value contains the text "data": [ inside a string, which must not be taken for
    // the start of the items.
    const std::string envelope = R"({"metadata":{"datasets":["FREQ"],"note":"\"data\": ["},)";
    const std::vector<Record> batched = Read("FREQ", envelope + R"("data":[)" + items + "]}");
    const std::vector<Record> streamed = Read("FREQ", envelope + R"("d\u0061ta":[)" + items + "]}");
    ASSERT_EQ(batched.size(), static_cast<std::size_t>(kItems));
    ASSERT_EQ(streamed.size(), batched.size());
    // Compares 31 rows, from 0 to 29910 in steps of 997, as rendering every row twice would be
    // slow.
    for (std::size_t i = 0; i < batched.size(); i += 997) {
        EXPECT_EQ(RecordAsJson(batched[i]), RecordAsJson(streamed[i])) << "item " << i + 1;
    }
    // The last index is 29999: it is odd, so 49 + 1 = 50, and 29999 % 1000 = 999.
    EXPECT_EQ(RecordAsJson(batched.back())["frequency"], "50.999");

    // Begins with a comma because it is appended after the last good item, which makes it item
    // 30001.
    const std::string bad = R"(,{"measurementTime":"later","frequency":50})";
    const std::string expected = fmt::format(
        "Insights dataset FREQ: item {}: field \"measurementTime\": \"later\" is not an RFC 3339 "
        "date-time",
        kItems + 1);
    // The number counts through the whole answer. A count that began again with each batch would
    // give a smaller number here and differ from the streaming path below.
    EXPECT_EQ(ReadError("FREQ", envelope + R"("data":[)" + items + bad + "]}"), expected);
    EXPECT_EQ(ReadError("FREQ", envelope + R"("d\u0061ta":[)" + items + bad + "]}"), expected);
}

TEST_F(InsightsReaderTest, FaultsNameTheDatasetAndWhatWasWrong) {
    struct Case {
        const char* dataset;
        const char* body;
        // Only the start is compared, since a syntax fault goes on with further details of the
        // parser.
        const char* error_start;
    };
    // Three sorts of fault are covered. Broken JSON is reported as such, with the item's number
    // required where the break lies inside an item. Sound JSON of the wrong shape names the item
    // that is not an object, or what stands in place of the array. A value of the wrong type names
    // its item and field.
    const Case cases[] = {
        {"FREQ", "<html>Bad gateway</html>", "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", "", "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1}])",
         "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1},]})",
         "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1} {"frequency":50.2}]})",
         "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1,}]})",
         "Insights dataset FREQ: the body is not JSON: item 1: "},
        {"FREQ", R"({"data":[{"frequency":50.1},{"frequency":5-0}]})",
         "Insights dataset FREQ: the body is not JSON: item 2: "},
        {"FREQ", R"({"data":[{"frequency":50.1}],"source":tru})",
         "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1}, 7]})",
         "Insights dataset FREQ: item 2: a number is not an object"},
        {"PN", R"([[1]])", "Insights dataset PN: item 1: an array is not an object"},
        {"FREQ", R"({"data":[{"frequency":"50.1"}]})",
         "Insights dataset FREQ: item 1: field \"frequency\": a string where a number is needed"},
        {"FREQ", R"({"data":[{"measurementTime":1700000000}]})",
         "Insights dataset FREQ: item 1: field \"measurementTime\": a number where a date-time "
         "string is needed"},
        {"FREQ", R"({"data":[{"measurementTime":"yesterday"}]})",
         "Insights dataset FREQ: item 1: field \"measurementTime\": \"yesterday\" is not an RFC "
         "3339 date-time"},
        {"BOD", R"({"data":[{"bmUnit":{"id":"T_A"}}]})",
         "Insights dataset BOD: item 1: field \"bmUnit\" is an object"},
        {"FREQ", R"({"data":{"frequency":50.1}})",
         "Insights dataset FREQ: \"data\" is an object, not an array"},
        {"FREQ", R"({"items":[]})", "Insights dataset FREQ: the body holds no array of items"},
        {"FREQ", "42", "Insights dataset FREQ: the body is neither an array nor an object"},
        {"NDO", "[]", "Insights dataset NDO: NDO has no Insights dataset"},
        {"NTB", R"([{"bmUnit":"T_A-1","time":7}])",
         "Insights dataset NTB: item 1: field \"time\": a number where a date-time string is "
         "needed"},
    };
    for (const Case& c : cases) {
        const std::string error = ReadError(c.dataset, c.body);
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.body << "\n  gave: " << error;
    }
}

// Insights lists changes newest first: of the two changes of T_PEMB-11 in period 10 (03:48Z and
// 03:58Z), the one that took effect last is the unit's value.
TEST_F(InsightsReaderTest, TheLatestChangeOfADynamicParameterWinsItsRow) {
    // Both datasets go through the same check.
    for (const char* dataset : {"NTB", "NTO"}) {
        const std::vector<Record> records =
            Read(dataset, Sample(std::string("datasets-") + dataset + "-stream-2024-05-01.json"));
        ASSERT_EQ(records.size(), 15u) << dataset;
        // A vector keeps every match, so a second row for the unit and period would show as an
        // extra time.
        std::vector<std::string> times;
        for (const Record& record : records) {
            const json row = RecordAsJson(record);
            if (row["bmUnitID"] == "T_PEMB-11" && row["settlementPeriod"] == "10") {
                times.push_back(row["effectiveTime"]);
            }
        }
        // 03:58Z is 04:58 in summer time, inside period 10, which runs from 04:30 to 05:00. The
        // change of 03:48Z has given way.
        EXPECT_EQ(times, std::vector<std::string>{"2024-05-01 04:58:00"}) << dataset;
    }
}

// Where no item field says when it took effect, the latest publication wins, whatever the order.
TEST_F(InsightsReaderTest, TheLatestPublicationWinsARowInEitherOrder) {
    const std::string older =
        R"({"publishTime":"2024-01-15T11:30:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9000})";
    const std::string newer =
        R"({"publishTime":"2024-01-15T12:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9500})";
    const std::string wind =
        R"({"publishTime":"2024-01-15T11:30:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"WIND","generation":7000})";
    // The wind item stands between the two CCGT items in both orders, so the row is already shared
    // when the second CCGT value arrives.
    for (const std::string& body : {"[" + newer + "," + wind + "," + older + "]",
                                    "[" + older + "," + wind + "," + newer + "]"}) {
        const std::vector<Record> records = Read("FUELHH", body);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(RecordAsJson(records[0])["ccgt"], "9500") << body;
        // The choice is made for each fuel by itself: wind was published at 11:30 and keeps its
        // value although the CCGT value of 12:00 won in the same row.
        EXPECT_EQ(RecordAsJson(records[0])["wind"], "7000") << body;
    }
    // Both times are written as 11:30, because the warning time has no seconds.
    const std::string first = R"({"publishTime":"2024-01-15T11:30:00Z","warningText":"first"})";
    const std::string second = R"({"publishTime":"2024-01-15T11:30:30Z","warningText":"second"})";
    // Warnings of one minute are told apart by their text: both are kept.
    for (const std::string& body :
         {"[" + first + "," + second + "]", "[" + second + "," + first + "]"}) {
        const std::vector<Record> records = Read("SYSWARN", body);
        ASSERT_EQ(records.size(), 2u) << body;
    }
}

// The real readings of 00:45Z to 01:15Z on 26 October 2025, when the clocks went back at 01:00Z,
// with the half hour before 01:00Z repeated an hour later: 01:45 on the Great Britain clock came
// twice, and the later instant is kept, in whichever order the items come.
TEST_F(InsightsReaderTest, TheLaterInstantOfTheRepeatedHourWins) {
    const json real = json::parse(Sample("datasets-FREQ-2025-10-26T00-45_01-15.json"));
    // Thirty minutes of readings 15 seconds apart, with both ends included: 120 + 1.
    ASSERT_EQ(real["data"].size(), 121u);
    json repeated = json::array();
    // Takes each item by value, so the changes below leave the real readings as they were.
    for (json item : real["data"]) {
        std::string time = item["measurementTime"];
        if (time.starts_with("2025-10-26T00:")) {
            // Position 12 is the second digit of the hour, so 00:45:00 UTC becomes 01:45:00 UTC.
            time[12] = '1';  // 00:mm:ss UTC, 01:mm:ss BST; 01:mm:ss UTC, 01:mm:ss GMT
            item["measurementTime"] = time;
            // A value that marks the repeated readings, so the checks can tell which of two
            // instants was kept.
            item["frequency"] = 51.5;
            repeated.push_back(item);
        }
    }
    // The quarter hour from 00:45:00Z to 00:59:45Z holds 60 readings.
    ASSERT_EQ(repeated.size(), 60u);

    // Without the repeats no two readings share a clock time, even though the clocks go back in
    // between.
    const std::vector<Record> alone = Read("FREQ", real.dump());
    EXPECT_EQ(alone.size(), 121u);  // 01:45 to 01:59:45 BST, then 01:00 to 01:15 GMT

    json newest_first = real;
    json oldest_first = real;
    for (const json& item : repeated) {
        // Inserting at the front puts the later instants before the real readings, and appending
        // puts them after, so an outcome that depended on order would fail for one of the two
        // bodies.
        newest_first["data"].insert(newest_first["data"].begin(), item);
        oldest_first["data"].push_back(item);
    }
    for (const json& body : {newest_first, oldest_first}) {
        const std::vector<Record> records = Read("FREQ", body.dump());
        // 121 + 60 items, but each repeated reading falls on the row of the reading an hour before
        // it and replaces it, so the number of rows stays the same.
        ASSERT_EQ(records.size(), 121u);
        std::map<std::string, std::string> frequency_at;
        for (const Record& record : records) {
            const json row = RecordAsJson(record);
            EXPECT_EQ(row["reportSnapshotTime"], "2025-10-26");
            frequency_at[row["spotTime"]] = row["frequency"];
        }
        EXPECT_EQ(frequency_at["01:45:00"], "51.5");
        EXPECT_EQ(frequency_at["01:59:45"], "51.5");
        // This instant was not repeated, so its real reading remains.
        EXPECT_EQ(frequency_at["01:15:00"], "49.981");
    }
}

// A trade at 01:30 BST and one at 01:30 GMT meet on one SOSO row: the later instant wins.
TEST_F(InsightsReaderTest, TheLaterTradeOfTheRepeatedHourWins) {
    // Published an hour after the other trade but starting an hour earlier. It still loses, so the
    // start time counts before the publication time.
    const std::string bst =
        R"({"dataset":"SOSO","publishTime":"2025-10-25T18:00:00Z","contractIdentification":"A1",)"
        R"("tradeDirection":"A01","tradeQuantity":10,"tradePrice":50,)"
        R"("startTime":"2025-10-26T00:30:00Z","settlementDate":"2025-10-26"})";
    const std::string gmt =
        R"({"dataset":"SOSO","publishTime":"2025-10-25T17:00:00Z","contractIdentification":"A1",)"
        R"("tradeDirection":"A01","tradeQuantity":20,"tradePrice":60,)"
        R"("startTime":"2025-10-26T01:30:00Z","settlementDate":"2025-10-26"})";
    for (const std::string& body :
         {"{\"data\":[" + bst + "," + gmt + "]}", "{\"data\":[" + gmt + "," + bst + "]}"}) {
        const std::vector<Record> records = Read("SOSO", body);
        ASSERT_EQ(records.size(), 1u);
        // 00:30Z in summer time and 01:30Z in winter time are both 01:30 on the clock, which is
        // why the two trades share a row.
        EXPECT_EQ(RecordAsJson(records[0])["startTime"], "01:30:00");
        EXPECT_EQ(RecordAsJson(records[0])["tradeQuantity"], "20") << body;
    }
}

TEST_F(InsightsReaderTest, WholeNumberMembersTakeNumbersWithAFraction) {
    const std::vector<Record> records = Read("RURE", R"({"data":[
        {"settlementDate":"2024-05-01","settlementPeriod":3.0,"time":"2024-05-01T00:00:00Z",
         "rate1":5.5,"elbow2":150.0,"elbow3":150.4,"rate2":2,"rate3":1,"bmUnit":"T_A-1"},
        {"settlementDate":"2024-05-01","settlementPeriod":4,"time":"2024-05-01T00:00:00Z",
         "rate1":5.5,"elbow2":1.5e2,"elbow3":-20.5,"bmUnit":"T_A-1"},
        {"settlementDate":"2024-05-01","settlementPeriod":5,"time":"2024-05-01T00:00:00Z",
         "rate1":5.5,"elbow2":2.0,"elbow3":99.9,"bmUnit":"T_A-1"}]})");

    // The three items differ in their settlement period, so each keeps its own row.
    ASSERT_EQ(records.size(), 3u);
    const json first = RecordAsJson(records[0]);
    EXPECT_EQ(first["settlementPeriod"], "3");
    EXPECT_EQ(first["runUpRate1"], "5.5");  // a float member keeps its text
    // 150.0 and 1.5e2 are whole numbers in another spelling, so they are stored as 150 without a
    // notice.
    EXPECT_EQ(first["runUpElbow2"], "150");
    EXPECT_EQ(first["runUpElbow3"], "150");
    EXPECT_EQ(RecordAsJson(records[1])["runUpElbow2"], "150");
    // A half is rounded away from zero: -20.5 becomes -21, not -20.
    EXPECT_EQ(RecordAsJson(records[1])["runUpElbow3"], "-21");
    EXPECT_EQ(RecordAsJson(records[2])["runUpElbow3"], "100");
    // Named once per dataset and field, with the value as it came.
    EXPECT_EQ(notices_.str(), "RURE elbow3 150.4 is not a whole number: stored as 150\n");
}

TEST_F(InsightsReaderTest, DateTimesOfEveryFormTheApiWrites) {
    const std::vector<Record> records = Read("BOD", R"([
        {"bmUnit":"T_A-1","settlementDate":"2022-09-20","settlementPeriod":2,"pairId":1,
         "timeFrom":"2022-09-20T00:00Z","timeTo":"2022-09-20 00:30"},
        {"bmUnit":"T_A-1","settlementDate":"2023-09-25","settlementPeriod":40,"pairId":1,
         "timeFrom":"2023-09-25 18:30:00.000+01:00","timeTo":"2023-09-25T18:00:00.5-00:30"}])");

    ASSERT_EQ(records.size(), 2u);
    // Seconds may be missing, and a space may stand for the T. A time without a zone is taken as
    // UTC: 00:30 becomes 01:30 in summer time.
    EXPECT_EQ(RecordAsJson(records[0])["timeFrom"], "2022-09-20 01:00:00");
    EXPECT_EQ(RecordAsJson(records[0])["timeTo"], "2022-09-20 01:30:00");
    // The offset is taken off before the clock is applied: 18:30 at +01:00 is 17:30 UTC, which is
    // 18:30 again in summer time.
    EXPECT_EQ(RecordAsJson(records[1])["timeFrom"], "2023-09-25 18:30:00");
    // 18:00:00.5 at -00:30 is 18:30:00.5 UTC, so 19:30:00 on the clock, with the fraction of a
    // second dropped.
    EXPECT_EQ(RecordAsJson(records[1])["timeTo"], "2023-09-25 19:30:00");

    EXPECT_EQ(ReadError("BOD", R"([{"bmUnit":"T_A-1","timeFrom":"20/09/2022 00:00"}])"),
              "Insights dataset BOD: item 1: field \"timeFrom\": \"20/09/2022 00:00\" is not an "
              "RFC 3339 date-time");
    EXPECT_EQ(ReadError("NDZ", R"([{"bmUnit":"T_A-1","time":"2022-09-20T00:00:00\u001b[2J"}])"),
              "Insights dataset NDZ: item 1: field \"time\": \"2022-09-20T00:00:00\\x1b[2J\" is "
              "not an RFC 3339 date-time");
}

// The real FUELINST reading of 2024-02-12 17:50Z, with Viking Link (INTVKL) among its fuel types,
// in the envelope of /datasets/FUELINST.
TEST_F(InsightsReaderTest, NewInterconnectorsHaveTheirColumns) {
    // The sample is a bare array, so the envelope is put around it here.
    const std::vector<Record> records = Read(
        "FUELINST", "{\"data\":" + Sample("datasets-FUELINST-stream-2024-02-12T17-50.json") + "}");

    ASSERT_EQ(records.size(), 1u);
    const json row = RecordAsJson(records[0]);
    EXPECT_EQ(row["intvkl"], "-790");
    EXPECT_EQ(row["publishingPeriodCommencingTime"], "2024-02-12 17:50:00");
    // Every fuel type has its column; OIL's reading of 0 is the column's zero value.
    EXPECT_EQ(row.size(), 2u + 3u + 18u);
    EXPECT_FALSE(row.contains("oil"));
    // A fuel type without a column would have left a notice here.
    EXPECT_EQ(notices_.str(), "");

    // Neither a publication time nor a start time is given; date and period are enough for the
    // row.
    const std::vector<Record> greenlink = Read(
        "FUELHH",
        R"([{"settlementDate":"2025-01-10","settlementPeriod":1,"fuelType":"INTGRNL","generation":480}])");
    ASSERT_EQ(greenlink.size(), 1u);
    EXPECT_EQ(RecordAsJson(greenlink[0])["intgrnl"], "480");
}

// Fuel-type names come from the server: each is shown escaped and cut, and only so many.
TEST_F(InsightsReaderTest, UnknownFuelTypesAreNamedSafelyAndBounded) {
    // This test uses its own reader and stream. The inner block destroys the reader before the
    // stream is read, so anything it writes at its end is included.
    std::ostringstream shown;
    {
        InsightsReader reader(shown);
        std::string items;
        // Thirty different names: the first holds an escape sequence and a line break, the others
        // are longer than a notice shows. Each comes twice in a body that is read twice, so four
        // sightings must give one mention at most.
        for (int i = 0; i < 30; ++i) {
            const std::string name = i == 0 ? "\\u001b[2J\\r\\nforged line"
                                            : "INT" + std::to_string(i) + std::string(70, 'X');
            for (int repeat = 0; repeat < 2; ++repeat) {
                items += std::string(items.empty() ? "" : ",") +
                         R"({"settlementDate":"2024-01-15","settlementPeriod":1,"fuelType":")" +
                         name + R"(","generation":1})";
            }
        }
        ASSERT_TRUE(reader.Read({"SERVICE", "[" + items + "]", "FUELHH"}).ok());
        ASSERT_TRUE(reader.Read({"SERVICE", "[" + items + "]", "FUELHH"}).ok());
    }
    std::istringstream lines(shown.str());
    std::vector<std::string> named;
    // Splitting into lines also tests the escaping: a raw line break in a name would make one
    // notice into two and change the count.
    for (std::string line; std::getline(lines, line);) {
        named.push_back(line);
    }
    // Twenty names and one closing line for the other ten.
    ASSERT_EQ(named.size(), 21u) << shown.str();
    EXPECT_EQ(named[0],
              "FUELHH \\x1b[2J\\r\\nforged line has no column: its values are not stored");
    // INT1 and 60 of its 70 X make 64 characters, where the name is cut and dots follow.
    EXPECT_EQ(named[1], "FUELHH INT1" + std::string(60, 'X') +
                            "... has no column: its values are not stored");
    EXPECT_EQ(named[20], "and 10 more categories without a column: their values are not stored");
}

}  // namespace
}  // namespace tarnwick
