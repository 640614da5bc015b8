/*
 * Exercises InsightsReader from the outside: a JSON body goes in under a dataset name, and the
 * resulting records, or the error text, are compared with expected values. Bodies come either from
 * sample files under testdata/insights or from literals in the tests, the literals covering cases
 * such as nulls, odd number spellings and malformed input. The fixture wraps the reader in two
 * helpers, one for bodies that must parse and one for bodies that must fail, so a test states only
 * its dataset, body and outcome. Records are turned into JSON before comparison, which lets a
 * whole record be checked in one expectation.
 */
#include "transformation/unmarshal/insights_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "transformation/unmarshal/record_json_for_tests.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;

// A file that cannot be opened yields an empty string rather than an error here. The reader then
// refuses the empty body as not JSON, so the test still fails, with that message instead of one
// about the file.
std::string Sample(const std::string& name) {
    // Binary mode keeps the bytes as stored, without newline translation on platforms that do it.
    std::ifstream in(std::string{TARNWICK_SOURCE_DIR} + "/testdata/insights/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so the notices and the reader's memory of
// categories already named start empty. Within one test, repeated reads share the same reader and
// that memory.
class InsightsReaderTest : public ::testing::Test {
  protected:
    std::vector<Record> Read(const std::string& dataset, std::string body) {
        Result<ParsedData> parsed = reader_.Read({"SERVICE", std::move(body), dataset});
        EXPECT_TRUE(parsed.ok()) << parsed.error().text();
        // EXPECT_TRUE records a failure but carries on, so this return is what keeps the code
        // below from using a result that holds an error.
        if (!parsed) {
            return {};
        }
        EXPECT_EQ(parsed->ServiceName, "SERVICE");
        // The body is a member of a local, which a plain return would copy; the move hands over
        // the vector instead.
        return std::move(parsed->Body);
    }

    std::string ReadError(const std::string& dataset, std::string body) {
        Result<ParsedData> parsed = reader_.Read({"SERVICE", std::move(body), dataset});
        EXPECT_FALSE(parsed.ok()) << body;
        // An unexpected success gives empty text, which cannot start with the expected message, so
        // the caller's comparison fails as well.
        return parsed ? std::string{} : parsed.error().text();
    }

    // Must stay declared before reader_: members are built in declaration order and destroyed in
    // reverse, and the reader keeps a pointer to this stream.
    std::ostringstream notices_;
    InsightsReader reader_{notices_};
};

TEST_F(InsightsReaderTest, FrequencyReadingsOnTheGreatBritainClock) {
    const std::vector<Record> records = Read("FREQ", Sample("datasets-FREQ-2026-10-14T19-54.json"));

    // ASSERT rather than EXPECT, because the indexing below, up to records[7], would run past the
    // end of a shorter vector.
    ASSERT_EQ(records.size(), 8u);
    // 19:56 UTC in October is 20:56 British Summer Time; the number keeps its text.
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "FREQ"},
                                              {"activeFlag", "Y"},
                                              {"reportSnapshotTime", "2026-10-14"},
                                              {"spotTime", "20:56:00"},
                                              {"frequency", "49.887"}}));
    EXPECT_EQ(RecordAsJson(records[4])["frequency"], "49.98");
    // This is 105 seconds before the 20:56:00 of records[0], so the later reading comes first and
    // the records are not put into ascending time order.
    EXPECT_EQ(RecordAsJson(records[7])["spotTime"], "20:54:15");
}

TEST_F(InsightsReaderTest, BmUnitLevelsKeepOneRecordPerRowOfTheTable) {
    const std::vector<Record> records = Read("MILS", Sample("datasets-MILS-2024-05-01T10-11.json"));

    // 300 items, of which 7 repeat the unit, date, period and span of an earlier one.
    ASSERT_EQ(records.size(), 293u);
    // The whole object is compared, so a surplus key fails the test just as a missing one does,
    // while key order does not matter to nlohmann::json. Period 25 begins 24 half-hours after
    // midnight, which agrees with the 12:00 clock time expected here.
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
}

TEST_F(InsightsReaderTest, AcceptancesFromABareArrayWithFlags) {
    const std::vector<Record> records =
        Read("BOALF", Sample("datasets-BOALF-stream-2024-05-01.json"));

    ASSERT_EQ(records.size(), 284u);
    // In May the clock is an hour ahead of UTC, so 00:59 on 2 May is 23:59 UTC on 1 May: the
    // conversion has to carry the date along with the hour. Flags are expected as the text "F",
    // not as JSON booleans.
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
}

// Each real sample of a dataset, as the legacy record type its first record becomes.
TEST_F(InsightsReaderTest, RealSamplesOfOtherDatasets) {
    // The count covers the whole sample, but only the first record is compared in full. The
    // dataset name and the record type are kept apart because they can differ, as with NTB, whose
    // records are of type NDB.
    struct Case {
        const char* dataset;
        const char* file;
        std::size_t records;
        json first;
    };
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
        // Two actions of one period, told apart by their id.
        {"DISBSAD",
         "balancing-nonbm-disbsad-details-2024-05-01-40.json",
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
        const std::vector<Record> records = Read(c.dataset, Sample(c.file));
        // A mismatch ends the whole test, so later cases do not run. It also protects records[0]
        // when Read has returned an empty vector after an error, since the expected counts are all
        // at least 1.
        ASSERT_EQ(records.size(), c.records) << c.dataset;
        EXPECT_EQ(RecordAsJson(records[0]), c.first) << c.dataset;
    }
}

TEST_F(InsightsReaderTest, NullMissingAndUnknownFields) {
    // The number spellings are deliberate: passing 1.50 and 2e3 through a double would lose the
    // form that is expected back. The nested values under "extra" and "more" must be skipped
    // whole, and "metadata" comes after the array, so reading has to continue past the end of
    // "data".
    const std::vector<Record> records = Read("BOD", R"({"data":[
        {"bmUnit":"T_A","settlementDate":"2024-01-15","settlementPeriod":3,"pairId":-1,
         "timeFrom":"2024-01-15T01:00:00Z","timeTo":"2024-01-15T01:30:00Z",
         "levelFrom":1.50,"levelTo":2e3,"bid":null,"offer":-12.125,
         "nationalGridBmUnit":null,"extra":{"nested":[1,2,{"x":3}]},"more":[true]}
        ],"metadata":{"datasets":["BOD"]}})");

    ASSERT_EQ(records.size(), 1u);
    // Both null fields leave no trace: there is no ngcBMUnitName and no key for the bid, rather
    // than keys with empty text. The January times keep their hour.
    EXPECT_EQ(RecordAsJson(records[0]), json({{"recordType", "BOD"},
                                              {"activeFlag", "Y"},
                                              {"bmUnitID", "T_A"},
                                              {"settlementDate", "2024-01-15"},
                                              {"settlementPeriod", "3"},
                                              {"timeFrom", "2024-01-15 01:00:00"},
                                              {"timeTo", "2024-01-15 01:30:00"},
                                              {"bidOfferPairNumber", "-1"},
                                              {"bidOfferLevelFrom", "1.50"},
                                              {"bidOfferLevelTo", "2e3"},
                                              {"offerPrice", "-12.125"}}));
}

TEST_F(InsightsReaderTest, SystemWarningAndTemperatureTakeTheirMembersForms) {
    const std::vector<Record> warnings =
        Read("SYSWARN",
             R"({"data":[{"publishTime":"2024-05-01T11:00:59Z","warningText":"NISM \"high\""}]})");
    ASSERT_EQ(warnings.size(), 1u);
    // 11:00:59 UTC becomes 12:00:59 in summer time and is cut to the minute; rounding would give
    // 12:01. The escaped quotes arrive as plain quote characters.
    EXPECT_EQ(RecordAsJson(warnings[0]), json({{"recordType", "SYSWARN"},
                                               {"activeFlag", "Y"},
                                               {"warningDateTime", "2024-05-01 12:00"},
                                               {"warningText", "NISM \"high\""}}));

    const std::vector<Record> temperatures = Read(
        "TEMP",
        R"({"data":[{"measurementDate":"2024-03-30","publishTime":"2024-03-30T23:30:00Z","temperature":9.3}]})");
    ASSERT_EQ(temperatures.size(), 1u);
    // 23:30 UTC on 30 March 2024 is still winter time, as the clocks go forward on the 31st. An
    // hour added too early would push a date taken from that time to the next day.
    EXPECT_EQ(RecordAsJson(temperatures[0])["publishingPeriodCommencingTime"], "2024-03-30");
}

TEST_F(InsightsReaderTest, FuelItemsMakeOneRecordPerTimeWithAColumnPerFuel) {
    // Items 1, 2 and 5 share one publish time and belong to one row, while item 4 is published
    // five minutes later. Item 5 comes after item 4, so the reader has to find the earlier row
    // again, not merely compare with the previous item.
    const std::string body = R"({"data":[
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9120},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"WIND","generation":11002},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"BIOGAS","generation":5},
        {"publishTime":"2024-01-15T11:10:00Z","startTime":"2024-01-15T11:05:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"CCGT","generation":9100},
        {"publishTime":"2024-01-15T11:05:00Z","startTime":"2024-01-15T11:00:00Z","settlementDate":"2024-01-15","settlementPeriod":23,"fuelType":"INTNSL","generation":-1398}
        ]})";

    const std::vector<Record> records = Read("FUELINST", body);

    ASSERT_EQ(records.size(), 2u);
    // The commencing time is the item's publishTime, 11:05, not its startTime of 11:00. BIOGAS
    // adds no key, yet the other fuels of its row are kept.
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
    // The exact comparison covers both reads: a second notice, from either of them, would make the
    // text longer and fail.
    EXPECT_EQ(notices_.str(), "FUELINST BIOGAS has no column: its values are not stored\n");
}

TEST_F(InsightsReaderTest, EmptyAnswers) {
    EXPECT_TRUE(Read("FREQ", R"({"data":[]})").empty());
    // A null "data" counts as no items, unlike a body without any "data" member, which the fault
    // cases below expect to be refused.
    EXPECT_TRUE(Read("FREQ", R"({"metadata":{},"data":null})").empty());
    EXPECT_TRUE(Read("PN", "[]").empty());
}

TEST_F(InsightsReaderTest, FaultsNameTheDatasetAndWhatWasWrong) {
    struct Case {
        const char* dataset;
        const char* body;
        const char* error_start;
    };
    // Item numbers in the messages count from 1, so the 7 after one good item is item 2. The body
    // missing its closing brace must fail although its only item is complete, and "50.1" in quotes
    // is refused, not converted. NDO comes with a valid empty array, so the dataset alone causes
    // that error.
    const Case cases[] = {
        {"FREQ", "<html>Bad gateway</html>", "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", "", "Insights dataset FREQ: the body is not JSON: "},
        {"FREQ", R"({"data":[{"frequency":50.1}])",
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
    };
    for (const Case& c : cases) {
        const std::string error = ReadError(c.dataset, c.body);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 on a match, npos otherwise. Only the start is compared, which leaves the
        // detail after "not JSON: " open.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.body << "\n  gave: " << error;
    }
}

}  // namespace
}  // namespace tarnwick
