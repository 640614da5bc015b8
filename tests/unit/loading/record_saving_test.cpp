/*
 * Sends made-up records through RowsOfRecords and RecordSaver into a scratch PostgreSQL database,
 * then reads back the tables, the printed messages and the log. Small builders make records whose
 * fields are all text, so each test also covers the conversion to the column types. The fixture
 * creates the raw tables first and then keeps one saver for the whole test, so two Save calls in a
 * test belong to the same run; the once-per-run messages depend on that. Grouping by type is
 * tested on its own, without a database.
 */
#include "loading/record_saving.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "loading/table_creation.hpp"
#include "model/record_groups.hpp"
#include "model/record_rows.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

// Numbers and dates are given as text too, so a value such as "not a number" is found to be bad
// during saving and not while the record is built.
Record TextRecord(std::initializer_list<std::pair<std::string, std::string>> fields) {
    Record record;
    for (const auto& [key, text] : fields) {
        record[key] = RecordValue{text};
    }
    return record;
}

// FREQ is keyed by reportSnapshotTime and spotTime. The snapshot date is fixed here, so two of
// these records share a key exactly when their spot is the same.
Record Freq(std::string spot, std::string frequency) {
    return TextRecord({{"recordType", "FREQ"},
                       {"reportSnapshotTime", "2021-03-04"},
                       {"spotTime", std::move(spot)},
                       {"frequency", std::move(frequency)},
                       {"activeFlag", "Y"}});
}

// Of the BOD key columns just the pair number varies here, so two of these records with the same
// pair are the same row, whatever their bid.
Record Bod(std::string pair, std::string bid) {
    return TextRecord({{"recordType", "BOD"},
                       {"settlementDate", "2021-03-01"},
                       {"settlementPeriod", "7"},
                       {"bmUnitID", "T_DRAXX-1"},
                       {"bMUnitType", "T"},
                       {"leadPartyName", "Drax Power Ltd"},
                       {"ngcBMUnitName", "DRAXX-1"},
                       {"activeFlag", "Y"},
                       {"timeFrom", "2021-03-01 03:00:00"},
                       {"timeTo", "2021-03-01 03:30:00"},
                       {"bidOfferPairNumber", std::move(pair)},
                       {"bidOfferLevelFrom", "645"},
                       {"bidOfferLevelTo", "645"},
                       {"bidPrice", std::move(bid)},
                       {"offerPrice", "99999"}});
}

// Four of the six records have the exact field recordType with a text value or come close to it:
// the lower-case field name, the nested record as type and the record without a type must each be
// left out, which leaves two groups.
TEST(GroupRecords, GroupsByTheExactRecordTypeKeepingTheOrder) {
    Record nested_type;
    nested_type["recordType"] = RecordValue{Record{}};
    std::vector<Record> records = {
        Freq("1", "50"), Bod("1", "-10"), TextRecord({{"recordtype", "FREQ"}}),
        Freq("2", "49"), nested_type,     TextRecord({{"spotTime", "3"}})};

    RecordsGroupedByType groups = GroupByRecordType(records);

    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups.at("FREQ").size(), 2u);
    // Addresses are compared, not contents: a group refers to the caller's records and copies
    // none, so the records must outlive the groups. Elements 0 and 3 in this order show that the
    // order of arrival is kept within a group.
    EXPECT_EQ(&groups.at("FREQ")[0].get(), &records[0]);
    EXPECT_EQ(&groups.at("FREQ")[1].get(), &records[3]);
    ASSERT_EQ(groups.at("BOD").size(), 1u);
    EXPECT_EQ(&groups.at("BOD")[0].get(), &records[1]);
}

class RecordSavingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        SessionOptions options;
        // Slow entries depend on the load of the machine. They are dropped so that a test can
        // demand an empty log or an exact number of failures.
        options.log_sink = [this](std::string_view entry) {
            if (!testing::IsSlowEntry(entry)) {
                log_.emplace_back(entry);
            }
        };
        auto session = DbSession::Open(database_->Options(), options);
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
        // The saver expects its tables to be there; a test that wants one gone drops it after this
        // point.
        ASSERT_TRUE(CreateAllRawTables(*db_).ok());
        saver_.emplace(*db_);
    }

    // Saves the records as one response of the run, returning the outcome and what went to
    // standard output.
    std::pair<Status, std::string> Save(const std::vector<Record>& records) {
        ::testing::internal::CaptureStdout();
        // Building the rows happens inside the capture as well, so a message is caught whichever
        // of the two steps prints it.
        ParsedResponse parsed = RowsOfRecords("SERVICE", records);
        Status status = saver_->Save(parsed);
        // Reading the captured text also ends the capture, which has to happen before the next
        // Save begins another.
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    // Members are destroyed from the last to the first: the saver goes before the session it uses,
    // and the session before the log its sink writes to and the database it is connected to.
    std::optional<testing::TestDatabase> database_;
    std::vector<std::string> log_;
    std::unique_ptr<DbSession> db_;
    std::optional<RecordSaver> saver_;
};

// An unknown type is reported but is no error. Letter case counts, so "bod" is unknown although
// BOD is stored, and the record without a type is passed over without a message.
TEST_F(RecordSavingTest, StoresEachKnownGroupAndReportsUnknownTypes) {
    auto [status, output] = Save({Freq("10:00:00", "49.976"), Bod("1", "-12.5"),
                                  TextRecord({{"recordType", "FOO"}}), TextRecord({{"x", "y"}}),
                                  TextRecord({{"recordType", "bod"}}), Freq("10:00:15", "49.941")});

    EXPECT_TRUE(status.ok()) << status.error().text();
    EXPECT_NE(output.find("FOO message is not accounted for\n"), std::string::npos) << output;
    EXPECT_NE(output.find("bod message is not accounted for\n"), std::string::npos) << output;
    EXPECT_EQ(
        database_->Query("SELECT \"RecordType\", \"reportSnapshotTime\", \"spotTime\", "
                         "frequency, \"activeFlag\" FROM \"FREQ\" ORDER BY 3"),
        (std::vector<std::vector<std::string>>{{"FREQ", "2021-03-04", "10:00:00", "49.976", "Y"},
                                               {"FREQ", "2021-03-04", "10:00:15", "49.941", "Y"}}));
    // A row inserted for the first time has equal created_on and updated_on, hence the "t".
    EXPECT_EQ(
        database_->Query("SELECT \"settlementDate\", \"settlementPeriod\", \"bmUnitID\", "
                         "\"timeFrom\", \"bidOfferPairNumber\", \"bidPrice\", "
                         "\"offerPrice\", created_on = updated_on FROM \"BOD\""),
        (std::vector<std::vector<std::string>>{
            {"2021-03-01", "7", "T_DRAXX-1", "2021-03-01 03:00:00", "1", "-12.5", "99999", "t"}}));
    EXPECT_TRUE(log_.empty());
}

// Groups succeed or fail separately. The bad frequency also costs the good FREQ record of 10:00:15
// its place, while the BOD row stays.
TEST_F(RecordSavingTest, KeepsTheOtherGroupsWhenOneFails) {
    auto [status, output] =
        Save({Bod("1", "-12.5"), Freq("10:00:00", "not a number"), Freq("10:00:15", "49.941")});

    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().text().find("not a number"), std::string::npos)
        << status.error().text();
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"BOD\""), "1");
}

TEST_F(RecordSavingTest, ARecordThatCannotBeDecodedAfterTheFirstStatementStoresNoneOfItsGroup) {
    std::vector<Record> records;
    for (int i = 0; i < 2500; ++i) {
        // Each second gives its own key, up to 00:41:39 for 2499, so no record can replace another
        // and the bad one at 00:28:20 is the sole cause of failure.
        std::string spot = fmt::format("{:02}:{:02}:{:02}", i / 3600, i / 60 % 60, i % 60);
        records.push_back(Freq(spot, i == 1700 ? "not a number" : "50"));
    }
    auto [status, output] = Save(records);

    ASSERT_FALSE(status.ok());
    // The message counts records from one, so index 1700 is reported as record 1701.
    EXPECT_NE(status.error().text().find("error decoding FREQ records: record 1701, "),
              std::string::npos)
        << status.error().text();
    // Zero rows, and not 1700, shows that whatever was sent of the group before the bad record is
    // undone with it. The log stays empty because decoding failed, not a statement.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    EXPECT_TRUE(log_.empty());
}

TEST_F(RecordSavingTest, ReturnsTheDatabaseErrorOfAGroup) {
    database_->Query("DROP TABLE \"BOD\"");
    auto [status, output] = Save({Bod("1", "-12.5"), Freq("10:00:00", "50")});
    ASSERT_FALSE(status.ok());
    // The server's text is returned unchanged, and the other group is still saved after it.
    EXPECT_EQ(status.error().text(), "ERROR: relation \"BOD\" does not exist (SQLSTATE 42P01)");
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "1");
    ASSERT_EQ(log_.size(), 1u);
}

// PostgreSQL refuses an INSERT with ON CONFLICT DO UPDATE that would touch one row twice, so
// repeated keys within a response need settling. Pair 1 comes with -1 and then -3, and -3 is what
// must remain.
TEST_F(RecordSavingTest, StoresTheLaterOfTwoRecordsWithOneKey) {
    auto [status, output] =
        Save({Bod("1", "-1"), Bod("2", "-2"), Bod("1", "-3"), Freq("10:00:00", "50")});
    EXPECT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(database_->Query("SELECT \"bidOfferPairNumber\", \"bidPrice\" FROM \"BOD\" "
                               "ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "-3"}, {"2", "-2"}}));
}

TEST_F(RecordSavingTest, ReportsEachUnknownTypeOncePerRunWithControlCharactersEscaped) {
    auto [first, first_output] =
        Save({TextRecord({{"recordType", "FOO"}}), TextRecord({{"recordType", "FOO"}}),
              TextRecord({{"recordType", "X\x1b[2J\r\n\\"}})});
    EXPECT_TRUE(first.ok()) << first.error().text();
    // FOO occurs twice but is named once. Escape, carriage return and newline are written out as
    // visible text, and the backslash is doubled so that it cannot be taken for the start of such
    // an escape.
    EXPECT_EQ(first_output,
              "FOO message is not accounted for\n"
              "X\\x1b[2J\\r\\n\\\\ message is not accounted for\n");

    auto [second, second_output] =
        Save({TextRecord({{"recordType", "FOO"}}), TextRecord({{"recordType", "BAR"}})});
    EXPECT_TRUE(second.ok()) << second.error().text();
    // FOO is not repeated in the second response: the saver remembers reported types between
    // calls.
    EXPECT_EQ(second_output, "BAR message is not accounted for\n");
}

TEST_F(RecordSavingTest, SavesManyGroupsOfOneResponse) {
    std::vector<Record> records;
    for (const char* type : {"FREQ", "BOD", "FUELHH", "TEMP", "SYSWARN", "MID", "NDF", "LOLP"}) {
        // A record with nothing but its type is still stored. Primary key columns cannot hold
        // NULL, so absent key fields must get some other value.
        records.push_back(TextRecord({{"recordType", type}}));
    }
    records.push_back(Freq("10:00:00", "50"));
    auto [status, output] = Save(records);
    EXPECT_TRUE(status.ok()) << status.error().text();
    // NDF arrived before LOLP, yet LOLP is printed first: the messages follow the order of the
    // type names, not of arrival.
    EXPECT_EQ(output, "LOLP message is not accounted for\nNDF message is not accounted for\n");
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2");
    for (const char* table : {"BOD", "FUELHH", "TEMP", "SYSWARN", "MID"}) {
        EXPECT_EQ(database_->Scalar(fmt::format("SELECT count(*) FROM \"{}\"", table)), "1")
            << table;
    }
}

TEST_F(RecordSavingTest, SavesNothingAndSucceedsWithoutRecordTypes) {
    auto [status, output] = Save({TextRecord({{"spotTime", "1"}}), Record{}});
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(output, "");
}

Record Syswarn(std::string minute, std::string text) {
    return TextRecord({{"recordType", "SYSWARN"},
                       {"warningDateTime", std::move(minute)},
                       {"warningText", std::move(text)},
                       {"activeFlag", "Y"}});
}

Record Soso(std::string contract, std::string quantity) {
    return TextRecord({{"recordType", "SOSO"},
                       {"tradeType", ""},
                       {"startTime", "12:00:00"},
                       {"date", "2024-05-01"},
                       {"tradeDirection", "A"},
                       {"contractIdentification", std::move(contract)},
                       {"tradeQuantity", std::move(quantity)},
                       {"tradePrice", "80"},
                       {"activeFlag", "Y"}});
}

// The warning text and the contract are part of their tables' keys. The repeated NRAPM falls on
// its own first row, leaving two warnings, and the second NGET-EN-1 replaces quantity 10 by 30.
TEST_F(RecordSavingTest, KeepsEveryWarningOfOneMinuteAndEveryContractOfOneTrade) {
    auto [status, output] =
        Save({Syswarn("2024-05-01 12:00", "NRAPM"), Syswarn("2024-05-01 12:00", "EMN"),
              Syswarn("2024-05-01 12:00", "NRAPM"), Soso("NGET-EN-1", "10"),
              Soso("NGET-EN-2", "20"), Soso("NGET-EN-1", "30")});
    EXPECT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(database_->Query("SELECT \"warningDateTime\", \"warningText\" FROM \"SYSWARN\" "
                               "ORDER BY 2"),
              (std::vector<std::vector<std::string>>{{"2024-05-01 12:00", "EMN"},
                                                     {"2024-05-01 12:00", "NRAPM"}}));
    EXPECT_EQ(database_->Query("SELECT \"contractIdentification\", \"tradeQuantity\" FROM "
                               "\"SOSO\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"NGET-EN-1", "30"}, {"NGET-EN-2", "20"}}));
}

TEST_F(RecordSavingTest, StoresANulCharacterAsTheReplacementCharacterAndNamesItOncePerRun) {
    // The lengths are given because a string made from a plain literal would end at the NUL.
    auto [first, first_output] =
        Save({Syswarn("2024-05-01 12:00", std::string("a\0b", 3)),
              Syswarn("2024-05-01 12:01", std::string("\0", 1)), Freq("10:00:00", "50")});
    EXPECT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first_output, "SYSWARN warningText held a NUL character: stored as U+FFFD\n");
    // PostgreSQL text cannot hold a NUL. U+FFFD takes three bytes in UTF-8, so "a", the
    // replacement and "b" make 5 bytes, and the replacement alone makes 3.
    EXPECT_EQ(database_->Query("SELECT \"warningText\", octet_length(\"warningText\") FROM "
                               "\"SYSWARN\" ORDER BY 2 DESC"),
              (std::vector<std::vector<std::string>>{{"a\uFFFDb", "5"}, {"\uFFFD", "3"}}));

    auto [second, second_output] = Save({Syswarn("2024-05-01 12:02", std::string("c\0", 2))});
    EXPECT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(second_output, "");
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"SYSWARN\""), "3");
}

}  // namespace
}  // namespace tarnwick
