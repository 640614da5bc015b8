/*
 * Checks how DecodeRecords turns a group of text records into typed rows, and which records make
 * it refuse the group. A test writes its records as a JSON array; RecordsFromJson builds the
 * records from it, Decode passes them on and unpacks the result, and ValueOf picks a value out of
 * a row by its JSON key. DecodeOne wraps this for a single record that should be accepted. Tests
 * of refusals call Decode directly, since they need the error text.
 */
#include "model/record_decoder.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/registry.hpp"
#include "tests/support/row_packing.hpp"
#include "tests/support/zero_instant.hpp"

namespace tarnwick {
namespace {

const Layout& LayoutOf(std::string_view name) {
    const Layout* layout = FindLayout(name);
    EXPECT_NE(layout, nullptr) << name;
    return *layout;
}

// Records written as JSON for brevity: objects are records, arrays lists, strings texts.
RecordValue ValueFromJson(const nlohmann::json& json) {
    if (json.is_string()) {
        return RecordValue{json.get<std::string>()};
    }
    if (json.is_array()) {
        RecordList list;
        for (const nlohmann::json& member : json) {
            list.push_back(ValueFromJson(member));
        }
        return RecordValue{std::move(list)};
    }
    // Bare numbers, booleans and null reach this line and fail the test; they have to be written
    // as strings, such as "7".
    EXPECT_TRUE(json.is_object()) << "a record holds no " << json.dump();
    Record record;
    for (const auto& [key, member] : json.items()) {
        // nlohmann::json visits the keys in sorted order, not in the order they were written, and
        // has already reduced a repeated key to one member.
        record[key] = ValueFromJson(member);
    }
    return RecordValue{std::move(record)};
}

std::vector<Record> RecordsFromJson(std::string_view json) {
    std::vector<Record> records;
    // The parsed document is the range itself, so it lives until the loop ends. Malformed JSON
    // throws and so fails the test; an empty array gives an empty list.
    for (const nlohmann::json& record : nlohmann::json::parse(json)) {
        records.push_back(ValueFromJson(record).AsRecord());
    }
    return records;
}

Result<std::vector<Row>> Decode(std::string_view layout, std::string_view json) {
    const std::vector<Record> records = RecordsFromJson(json);
    // The wrappers only point into records, which must therefore stay alive and unchanged until
    // DecodeRecords has returned.
    const std::vector<std::reference_wrapper<const Record>> group(records.begin(), records.end());
    Result<PackedRows> rows = DecodeRecords(LayoutOf(layout), group);
    if (!rows) {
        return rows.error();
    }
    return UnpackedRows(*rows);
}

// The value of the member with exactly this JSON key (the first, in layout order).
const FieldValue& ValueOf(std::string_view layout, const Row& row, std::string_view source_key) {
    const Layout& l = LayoutOf(layout);
    // Values stand in the layout's member order, so the index found in members is also the index
    // into the row; at() throws if the row is shorter. The comparison respects case, which keeps
    // "id" and "ID" of DISAG apart.
    for (std::size_t i = 0; i < l.members.size(); ++i) {
        if (l.members[i].source_key == source_key) {
            return row.values.at(i);
        }
    }
    ADD_FAILURE() << layout << " has no member " << source_key;
    // Static, because a reference to it is still in use after the function has returned.
    static const FieldValue none;
    return none;
}

// Decodes one record and returns it; fails the test if the group is refused.
Row DecodeOne(std::string_view layout, std::string_view object) {
    auto rows = Decode(layout, "[" + std::string(object) + "]");
    // EXPECT and not ASSERT, since GoogleTest's fatal macros return void and cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(rows.ok()) << layout << " " << object << ": " << rows.error().text();
    if (!rows.ok() || rows->size() != 1) {
        // The caller gets a row in any case, so a refused record shows up as a failed expectation
        // and not as a read of a missing row.
        return ZeroRow(LayoutOf(layout));
    }
    return rows->front();
}

TEST(DecodeRecords, ReadsEveryKindOfABodRecord) {
    auto rows = Decode("BOD", R"([{
        "recordType": "BOD", "settlementDate": "2021-03-01", "settlementPeriod": "7",
        "bmUnitID": "T_DRAXX-1", "bMUnitType": "T", "leadPartyName": "Drax Power Ltd",
        "ngcBMUnitName": "DRAXX-1", "timeFrom": "2021-03-01 03:00:00",
        "timeTo": "2021-03-01 03:30:00", "bidOfferPairNumber": "-1",
        "bidOfferLevelFrom": "-645.000", "bidOfferLevelTo": "12.50", "bidPrice": "-99999",
        "offerPrice": "1e3", "activeFlag": "Y"}])");
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    ASSERT_EQ(rows->size(), 1u);
    const Row& row = rows->front();
    ASSERT_EQ(row.values.size(), LayoutOf("BOD").members.size());

    // The record has no key for the identity or the stamps, so the identity is 0 and both stamps
    // are empty.
    EXPECT_EQ(std::get<std::uint64_t>(ValueOf("BOD", row, "ID")), 0u);
    EXPECT_FALSE(std::get<Stamp>(ValueOf("BOD", row, "CreatedOn")).has_value());
    EXPECT_FALSE(std::get<Stamp>(ValueOf("BOD", row, "UpdatedOn")).has_value());
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "recordType")), "BOD");
    EXPECT_EQ(std::get<ElexonDate>(ValueOf("BOD", row, "settlementDate")).Value(), "2021-03-01");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("BOD", row, "settlementPeriod")), 7);
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "bmUnitID")), "T_DRAXX-1");
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "leadPartyName")), "Drax Power Ltd");
    EXPECT_EQ(std::get<ElexonTime>(ValueOf("BOD", row, "timeFrom")).Value(), "2021-03-01 03:00:00");
    EXPECT_EQ(std::get<ElexonTime>(ValueOf("BOD", row, "timeTo")).Value(), "2021-03-01 03:30:00");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("BOD", row, "bidOfferPairNumber")), -1);
    EXPECT_EQ(std::get<double>(ValueOf("BOD", row, "bidOfferLevelFrom")), -645.0);
    EXPECT_EQ(std::get<double>(ValueOf("BOD", row, "bidOfferLevelTo")), 12.5);
    EXPECT_EQ(std::get<double>(ValueOf("BOD", row, "bidPrice")), -99999.0);
    EXPECT_EQ(std::get<double>(ValueOf("BOD", row, "offerPrice")), 1000.0);
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "activeFlag")), "Y");
}

TEST(DecodeRecords, MissingKeysLeaveZeroValues) {
    Row row = DecodeOne("BOALF", R"({"recordType":"BOALF"})");
    EXPECT_EQ(std::get<std::string>(ValueOf("BOALF", row, "bmUnitID")), "");
    EXPECT_EQ(std::get<double>(ValueOf("BOALF", row, "bidOfferLevelFrom")), 0.0);
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("BOALF", row, "bidOfferAcceptanceNumber")), 0);
    const auto& acceptance = std::get<ElexonTime>(ValueOf("BOALF", row, "acceptanceTime"));
    // An unset time still has a printed form, year 1 at midnight, so the instant is checked as
    // well as the text.
    EXPECT_TRUE(IsZeroInstant(acceptance.instant()));
    EXPECT_EQ(acceptance.Value(), "0001-01-01 00:00:00");
}

TEST(DecodeRecords, ArrayOrderIsKeptAndKeysAreNotCompared) {
    auto rows = Decode("FREQ", R"([
        {"reportSnapshotTime":"2015-12-01","spotTime":"00:00:15","frequency":"49.941"},
        {"reportSnapshotTime":"2015-12-01","spotTime":"00:00:15","frequency":"49.933"},
        {"reportSnapshotTime":"2015-12-01","spotTime":"00:00:00","frequency":"49.976"}])");
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    ASSERT_EQ(rows->size(), 3u);
    // The first two records agree in date and time and the third is earlier, yet all three come
    // back as given: nothing is merged or sorted.
    EXPECT_EQ(std::get<double>(ValueOf("FREQ", (*rows)[0], "frequency")), 49.941);
    EXPECT_EQ(std::get<double>(ValueOf("FREQ", (*rows)[1], "frequency")), 49.933);
    const auto& midnight = std::get<ElexonClockTime>(ValueOf("FREQ", (*rows)[2], "spotTime"));
    // Midnight that was read must differ from a time that was never set, although both are zero
    // hours, minutes and seconds.
    EXPECT_FALSE(IsZeroInstant(midnight.instant()));
    EXPECT_EQ(midnight.Value(), "00:00:00");

    // A group without records is a success with no rows, not an error.
    auto empty = Decode("FREQ", "[]");
    ASSERT_TRUE(empty.ok()) << empty.error().text();
    EXPECT_TRUE(empty->empty());
}

TEST(DecodeRecords, MatchesKeysExactlyFirstThenIgnoringCase) {
    Row row = DecodeOne("BOD", R"({"BMUNITID":"T_ABC-1","SettlementPeriod":"3"})");
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "bmUnitID")), "T_ABC-1");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("BOD", row, "settlementPeriod")), 3);

    // Two keys reaching one member: the later in the record's key order wins, here the exact
    // one, since capitals come first.
    row = DecodeOne("BOD", R"({"bmUnitID":"exact","BMUNITID":"capitals"})");
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "bmUnitID")), "exact");

    // bMUnitType (block) and bmUnitType differ only in case: BOD has only the first.
    row = DecodeOne("BOD", R"({"bmUnitType":"E"})");
    EXPECT_EQ(std::get<std::string>(ValueOf("BOD", row, "bMUnitType")), "E");
    // QAS has bmUnitType exactly, and no bMUnitType.
    row = DecodeOne("QAS", R"({"bMUnitType":"E"})");
    EXPECT_EQ(std::get<std::string>(ValueOf("QAS", row, "bmUnitType")), "E");
}

TEST(DecodeRecords, IdentityAndStampsTakeOnlyTheirOwnForms) {
    // DISAG's own member has the JSON key "id": the record identifier goes to "raw_id".
    Row row = DecodeOne("DISAG", R"({"id":"12345"})");
    // The two keys differ only in case. The exact match wins, so "id" fills the signed member and
    // the unsigned identity stays 0.
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("DISAG", row, "id")), 12345);
    EXPECT_EQ(std::get<std::uint64_t>(ValueOf("DISAG", row, "ID")), 0u);

    // A stamp's key is also found without regard to case, and its text is a time with T and Z,
    // read as UTC.
    row = DecodeOne("FREQ", R"({"createdon":"2021-03-04T05:06:07Z"})");
    using namespace std::chrono;
    EXPECT_EQ(std::get<Stamp>(ValueOf("FREQ", row, "CreatedOn")),
              Stamp{sys_days{2021y / March / 4} + 5h + 6min + 7s});
    EXPECT_FALSE(std::get<Stamp>(ValueOf("FREQ", row, "UpdatedOn")).has_value());
}

TEST(DecodeRecords, UnknownKeysAreSkippedWithTheirValues) {
    std::string long_key(5000, 'x');
    // Two of the names come close to real members without matching: runUpRateOne must not reach
    // runUpRate1, nor runUpElbow reach runUpElbow2. The nested values and the 5000-character key
    // must not disturb the known members either.
    Row row =
        DecodeOne("RDRE", R"({"runUpRate1":"2.5","runUpRateOne":"9","runUpElbow":"4",)"
                          R"("nested":{"a":["1",{"b":[]}],"frequency":"x"},"list":[{},[],"t"],)"
                          R"(")" +
                              long_key + R"(":"1","effectiveTime":"2021-03-04 05:06:07"})");
    EXPECT_EQ(std::get<double>(ValueOf("RDRE", row, "runUpRate1")), 2.5);
    EXPECT_EQ(std::get<double>(ValueOf("RDRE", row, "runUpRate2")), 0.0);
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("RDRE", row, "runUpElbow2")), 0);
    EXPECT_EQ(std::get<ElexonTime>(ValueOf("RDRE", row, "effectiveTime")).Value(),
              "2021-03-04 05:06:07");
}

TEST(DecodeRecords, NullTextLeavesNumbersAtZeroAndTimesUnset) {
    Row row = DecodeOne("FREQ", R"({"activeFlag":"null","frequency":"null","spotTime":"null",)"
                                R"("reportSnapshotTime":"null"})");
    // For a text member "null" is an ordinary string of four letters, while the number, clock and
    // date members below treat it as no value.
    EXPECT_EQ(std::get<std::string>(ValueOf("FREQ", row, "activeFlag")), "null");
    EXPECT_EQ(std::get<double>(ValueOf("FREQ", row, "frequency")), 0.0);
    EXPECT_TRUE(
        IsZeroInstant(std::get<ElexonClockTime>(ValueOf("FREQ", row, "spotTime")).instant()));
    EXPECT_TRUE(
        IsZeroInstant(std::get<ElexonDate>(ValueOf("FREQ", row, "reportSnapshotTime")).instant()));
}

TEST(DecodeRecords, KindsThatDifferBetweenSimilarLayouts) {
    Row row = DecodeOne("UOU2T14D", R"({"outputUsable":"123.45"})");
    // The same text gives two results: single precision here, 123.44999694824219 when widened, and
    // double precision for FOU2T14D below.
    EXPECT_EQ(std::get<float>(ValueOf("UOU2T14D", row, "outputUsable")), 123.45f);
    EXPECT_EQ(static_cast<double>(std::get<float>(ValueOf("UOU2T14D", row, "outputUsable"))),
              123.44999694824219);
    row = DecodeOne("FOU2T14D", R"({"outputUsable":"123.45"})");
    EXPECT_EQ(std::get<double>(ValueOf("FOU2T14D", row, "outputUsable")), 123.45);

    // One layout takes -1 and the other 200. ABadValueRejectsTheWholeGroup swaps the two values
    // and expects both to be refused, so the members have different ranges and one kind cannot
    // serve both layouts.
    row = DecodeOne("FOU2T52W", R"({"calendarWeekNumber":"-1"})");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("FOU2T52W", row, "calendarWeekNumber")), -1);
    row = DecodeOne("UOU2T52W", R"({"calendarWeekNumber":"200"})");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("UOU2T52W", row, "calendarWeekNumber")), 200);

    // An integer in spite of its name: a clock text such as "23:30" is refused for this member.
    row = DecodeOne("DSN", R"({"startTimeOfHalfHrPeriod":"48"})");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("DSN", row, "startTimeOfHalfHrPeriod")), 48);
    row = DecodeOne("BOD", R"({"settlementPeriod":"50"})");
    EXPECT_EQ(std::get<std::int64_t>(ValueOf("BOD", row, "settlementPeriod")), 50);

    // The date type falls back to the zoned layout only.
    row = DecodeOne("TEMP", R"({"publishingPeriodCommencingTime":"2021-03-04 05:06:07:UTC"})");
    EXPECT_EQ(std::get<ElexonDate>(ValueOf("TEMP", row, "publishingPeriodCommencingTime")).Value(),
              "2021-03-04");
    // The seconds are cut off, not rounded: 05:06:59 becomes 05:06.
    row = DecodeOne("SYSWARN", R"({"warningDateTime":"2021-03-04 05:06:59:UTC"})");
    EXPECT_EQ(
        std::get<ElexonTimeWithoutSeconds>(ValueOf("SYSWARN", row, "warningDateTime")).Value(),
        "2021-03-04 05:06");
}

// Each of these records makes its whole group fail, and the error names the layout and the key.
TEST(DecodeRecords, ABadValueRejectsTheWholeGroup) {
    struct Case {
        std::string_view layout;
        std::string_view record;
        std::string_view key;  // expected in the error text
    };
    // Several cases differ from an accepted text by one detail: 256 is one past the 8-bit unsigned
    // limit, and the time with a trailing x is otherwise complete.
    const Case cases[] = {
        // quoted numbers
        {"FUELHH", R"({"ccgt":""})", "ccgt"},
        {"FUELHH", R"({"ccgt":"12 MW"})", "ccgt"},
        {"BOD", R"({"settlementPeriod":"256"})", "settlementPeriod"},
        {"BOD", R"({"settlementPeriod":"-1"})", "settlementPeriod"},
        {"BOD", R"({"settlementPeriod":"300"})", "settlementPeriod"},
        {"BOD", R"({"bidOfferPairNumber":"1.5"})", "bidOfferPairNumber"},
        {"BOALF", R"({"bidOfferAcceptanceNumber":"1e3"})", "bidOfferAcceptanceNumber"},
        {"FOU2T52W", R"({"calendarWeekNumber":"200"})", "calendarWeekNumber"},
        {"UOU2T52W", R"({"calendarWeekNumber":"-1"})", "calendarWeekNumber"},
        {"UOU2T14D", R"({"outputUsable":"1e39"})", "outputUsable"},
        {"DSN", R"({"startTimeOfHalfHrPeriod":"23:30"})", "startTimeOfHalfHrPeriod"},
        {"DISAG", R"({"id":"A-12"})", "id"},
        // a nested element or a list where text is expected
        {"BOD", R"({"bmUnitID":{"-code":"x","#text":"T_A"}})", "bmUnitID"},
        {"BOD", R"({"bmUnitID":["T_A","T_B"]})", "bmUnitID"},
        {"FUELHH", R"({"ccgt":{"v":"1"}})", "ccgt"},
        // time values that fit neither layout of their type
        {"TEMP", R"({"publishingPeriodCommencingTime":"2021-03-04 05:06:07"})",
         "publishingPeriodCommencingTime"},
        {"BOD", R"({"settlementDate":""})", "settlementDate"},
        {"BOD", R"({"settlementDate":"2021-02-30"})", "settlementDate"},
        {"BOD", R"({"timeFrom":"2021-03-04 05:06:07x"})", "timeFrom"},
        {"FREQ", R"({"spotTime":["00:00:00"]})", "spotTime"},
        // the identity and the stamps
        {"FREQ", R"({"id":"5"})", "id"},
        {"DISAG", R"({"Id":"5"})", "Id"},  // by case the key reaches ID, not the own "id"
        {"FREQ", R"({"ID":"5"})", "ID"},
        {"FREQ", R"({"CreatedOn":"yesterday"})", "CreatedOn"},
        {"FREQ", R"({"updatedon":{"t":"2021-03-04T05:06:07Z"}})", "updatedon"},
    };
    for (const Case& c : cases) {
        // A record that decodes comes first, so the bad one is number 2, counted from 1, and the
        // call must still give an error and not the good row.
        std::string group = std::string(R"([{"recordType":"ok"},)") + std::string(c.record) + "]";
        auto rows = Decode(c.layout, group);
        ASSERT_FALSE(rows.ok()) << c.layout << " " << c.record << " was accepted";
        const std::string& text = rows.error().text();
        EXPECT_NE(text.find(std::string(c.layout)), std::string::npos) << text;
        EXPECT_NE(text.find("record 2"), std::string::npos) << text;
        // The key is expected as the record spells it, not as the layout does: "updatedon" stays
        // in lower case in the message.
        EXPECT_NE(text.find("\"" + std::string(c.key) + "\""), std::string::npos) << text;
    }
}

TEST(DecodeRecords, ErrorShowsTheBadValue) {
    auto rows = Decode("BOD", R"([{"settlementPeriod":"300"}])");
    ASSERT_FALSE(rows.ok());
    // The whole text is fixed here: layout, record number counted from 1, key as written, a second
    // name in brackets, then the value and the allowed range.
    EXPECT_EQ(rows.error().text(),
              "error decoding BOD records: record 1, key \"settlementPeriod\" (SettlementPeriod): "
              "\"300\" is out of range for an 8-bit unsigned integer (0 to 255)");
}

TEST(DecodeRecords, ErrorsShowNestedAndRepeatedValuesByTheirShape) {
    // An object or an array is named by its type and its contents are not printed, while a text is
    // shown in quotation marks.
    const struct {
        std::string_view layout;
        std::string_view record;
        std::string_view error;
    } cases[] = {
        {"BOD", R"({"bmUnitID":{"-code":"x"}})",
         "error decoding BOD records: record 1, key \"bmUnitID\" (BmUnitID): expected a JSON "
         "string, got an object"},
        {"FUELHH", R"({"ccgt":["1","2"]})",
         "error decoding FUELHH records: record 1, key \"ccgt\" (Ccgt): expected a 64-bit float "
         "in a JSON string, got an array"},
        {"FREQ", R"({"id":"5"})",
         "error decoding FREQ records: record 1, key \"id\" (ID): expected an unsigned JSON "
         "integer, got \"5\""},
        {"BOD", "{\"timeFrom\":\"a\\\"b\\n\"}",
         "error decoding BOD records: record 1, key \"timeFrom\" (TimeFrom): \"a\\\"b\\n\" is "
         "not an ElexonTime: parsing time \"a\\\"b\\n\" as \"YYYY-MM-DD hh:mm:ss:ZONE\": cannot "
         "parse \"a\\\"b\\n\" as \"YYYY\""},
    };
    // In the time case the quotation mark and the line break inside the value come back escaped,
    // which keeps the message on one line. The format it cites is the one with a zone, although
    // times without a zone are accepted too.
    for (const auto& c : cases) {
        auto rows = Decode(c.layout, "[" + std::string(c.record) + "]");
        ASSERT_FALSE(rows.ok()) << c.record;
        EXPECT_EQ(rows.error().text(), c.error);
    }
}

}  // namespace
}  // namespace tarnwick
