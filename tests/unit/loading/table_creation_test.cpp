/*
 * Runs CreateAllRawTables against databases prepared in different ways and checks the statements
 * sent, the resulting tables and the rows that were there before. The fixture's session records
 * each statement and failure, and TakeSchemaChanges hands out the schema changes since its last
 * call, so a test can separate preparation from the run it examines. The cases cover an empty
 * database, missing columns, tables with a former key, tables with an unusable key and two runs at
 * once. Two further tests check the list of key migrations itself and the storing of rows under a
 * widened key.
 */
#include "loading/table_creation.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "loading/key_migrations.hpp"
#include "loading/upsert.hpp"
#include "model/registry.hpp"
#include "model/table_definition.hpp"
#include "tests/support/row_packing.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

class TableCreationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        SessionOptions options;
        // A copy is kept because the statement is handed over as a view.
        options.observer = [this](const SentStatement& statement) {
            std::lock_guard guard(lock_);
            sent_.emplace_back(statement.sql);
        };
        options.log_sink = [this](std::string_view entry) {
            std::lock_guard guard(lock_);
            // How long a statement takes depends on the machine, so slow entries are left out and
            // an empty log means that nothing failed.
            if (!testing::IsSlowEntry(entry)) {
                log_.emplace_back(entry);
            }
        };
        auto session = DbSession::Open(database_->Options(), options);
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
    }

    // The statements sent since the last call that change the schema.
    std::vector<std::string> TakeSchemaChanges() {
        std::lock_guard guard(lock_);
        std::vector<std::string> changes;
        for (const std::string& sql : sent_) {
            // Judged by the first word in capitals, so queries of the catalogue and transaction
            // control are passed over.
            if (sql.starts_with("CREATE") || sql.starts_with("ALTER")) {
                changes.push_back(sql);
            }
        }
        // Emptied on each call, so a call whose result is ignored serves to forget what was sent
        // so far.
        sent_.clear();
        return changes;
    }

    std::string BaseTables() {
        // The "C" collation sorts by byte, which makes the result the same whatever the database's
        // locale. Views are left out.
        return database_->Scalar(
            "SELECT string_agg(table_name, ',' ORDER BY table_name COLLATE \"C\") FROM "
            "information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE "
            "TABLE'");
    }

    // The session is declared last and so destroyed first, while the mutex and vectors used by its
    // callbacks are still alive.
    std::optional<testing::TestDatabase> database_;
    std::mutex lock_;
    std::vector<std::string> sent_;
    std::vector<std::string> log_;
    std::unique_ptr<DbSession> db_;
};

TEST_F(TableCreationTest, CreatesEveryTableInRegistryOrderAndNothingOnASecondRun) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    std::vector<std::string> expected;
    // The expected statements come from the layouts in their own order, so this checks the order
    // and completeness of the run, not the wording of a statement.
    for (const Layout& layout : AllLayouts()) {
        expected.push_back(CreateTableStatement(layout));
    }
    // A fixed number, so that adding or losing a layout makes this test fail and has to be
    // confirmed here.
    ASSERT_EQ(expected.size(), 52u);
    EXPECT_EQ(TakeSchemaChanges(), expected);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = 'public' AND table_type = 'BASE TABLE'"),
              "52");

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    // With all tables in place, the second run must change nothing at all.
    EXPECT_EQ(TakeSchemaChanges(), std::vector<std::string>{});
    EXPECT_TRUE(log_.empty());
}

TEST_F(TableCreationTest, AddsBackADroppedColumnAndLeavesTheRowsAlone) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    database_->Query(
        "INSERT INTO \"FREQ\" (\"reportSnapshotTime\", \"spotTime\", frequency) VALUES "
        "('2021-03-04', '10:00:00', 50)");
    database_->Query("ALTER TABLE \"FREQ\" DROP COLUMN \"frequency\"");
    // Forgets the 52 creations, so that the next check sees just what the second run sends.
    TakeSchemaChanges();

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());

    // One statement for one missing column: the table is neither made again nor altered otherwise.
    EXPECT_EQ(TakeSchemaChanges(),
              std::vector<std::string>{"ALTER TABLE \"FREQ\" ADD \"frequency\" decimal"});
    // PostgreSQL lists a decimal column as numeric; they are the same type.
    EXPECT_EQ(database_->Query("SELECT data_type FROM information_schema.columns WHERE "
                               "table_name = 'FREQ' AND column_name = 'frequency'"),
              (std::vector<std::vector<std::string>>{{"numeric"}}));
    // The row is still there, but the dropped values are gone, so the new column holds NULL.
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\""),
              (std::vector<std::vector<std::string>>{{"10:00:00", "NULL"}}));
}

TEST_F(TableCreationTest, TakesNamesExactlyAndLeavesExistingColumnsAsTheyAre) {
    // A lower-case freq is another table; a column of another letter case is another column;
    // an existing column of another type keeps its type.
    database_->Query("CREATE TABLE freq (x int)");
    // The table has the key the program needs, because with another key it would be refused before
    // its columns could be examined here. Its "id" is text and not a generated number, to show
    // that an existing column is left alone.
    database_->Query(
        "CREATE TABLE \"FUELINST\" (\"ActiveFlag\" text, \"id\" text, \"extra\" int, "
        "\"startTimeOfHalfHrPeriod\" text, \"settlementPeriod\" smallint, "
        "\"publishingPeriodCommencingTime\" text, PRIMARY KEY (\"startTimeOfHalfHrPeriod\", "
        "\"settlementPeriod\", \"publishingPeriodCommencingTime\"))");
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());

    std::vector<std::string> changes = TakeSchemaChanges();
    // The result is used without a check, so the test depends on FREQ being among the layouts.
    const Layout& freq = *std::find_if(AllLayouts().begin(), AllLayouts().end(),
                                       [](const Layout& l) { return l.table == "FREQ"; });
    EXPECT_NE(std::find(changes.begin(), changes.end(), CreateTableStatement(freq)), changes.end());
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::string& sql) {
                                return sql.starts_with("CREATE TABLE \"FUELINST\"");
                            }),
              0);
    // "ActiveFlag" is present, but quoted names differ by case, so "activeFlag" still counts as
    // missing and is added.
    EXPECT_NE(std::find(changes.begin(), changes.end(),
                        "ALTER TABLE \"FUELINST\" ADD \"activeFlag\" text"),
              changes.end());
    EXPECT_EQ(std::find(changes.begin(), changes.end(),
                        "ALTER TABLE \"FUELINST\" ADD \"id\" BIGINT NOT NULL GENERATED ALWAYS AS "
                        "IDENTITY"),
              changes.end());
    // Listed by position: the three columns made above keep their types and places, and the added
    // one comes last.
    EXPECT_EQ(database_->Scalar("SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY "
                                "ordinal_position) FROM information_schema.columns WHERE "
                                "table_name = 'FUELINST' AND column_name IN ('ActiveFlag', "
                                "'activeFlag', 'id', 'extra')"),
              "ActiveFlag:text,id:text,extra:integer,activeFlag:text");
    // The lower-case table is still there and empty, next to the new FREQ.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM freq"), "0");
    EXPECT_NE(BaseTables().find("FREQ,"), std::string::npos);
}

TEST_F(TableCreationTest, StopsAtTheFirstFailingStatement) {
    // A view is not a base table, so "FREQ" counts as missing and its CREATE TABLE is refused.
    database_->Query("CREATE VIEW \"FREQ\" AS SELECT 1 AS one");

    Status failed = CreateAllRawTables(*db_);

    ASSERT_FALSE(failed.ok());
    // Tables and views share their names within a schema, so the server refuses the table and its
    // own message is returned.
    EXPECT_EQ(failed.error().text(), "ERROR: relation \"FREQ\" already exists (SQLSTATE 42P07)");
    std::vector<std::string> changes = TakeSchemaChanges();
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back().starts_with("CREATE TABLE \"FREQ\" ")) << changes.back();
    // Five creations that worked and the one that failed: the failing statement is recorded as
    // well, and nothing is sent for the tables after it.
    EXPECT_EQ(changes.size(), 6u) << "BOALF, BOD, DISBSAD, FOU2T14D and FOU2T52W come before it";
    ASSERT_EQ(log_.size(), 1u);
    // The entry names the place that sent the statement, not the session's own code.
    EXPECT_NE(log_[0].find("loading/table_creation.cpp:"), std::string::npos);
}

// The primary key of a table, as "column,column,...".
std::string PrimaryKeyOf(testing::TestDatabase& database, const std::string& table) {
    // The catalogue keeps a key as an array of column numbers. Numbering the elements while
    // unnesting keeps the order of the key, which may differ from that of the table's columns. A
    // table without a key gives an empty text, and the quotes inside the name keep its capitals.
    return database.Scalar(
        "SELECT coalesce(string_agg(a.attname, ',' ORDER BY k.position), '') FROM pg_constraint "
        "c CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, position) JOIN "
        "pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum WHERE c.contype = 'p' "
        "AND c.conrelid = '\"" +
        table + "\"'::regclass");
}

TEST_F(TableCreationTest, BringsAnEarlierDisbsadKeyToTheNewKeyAndKeepsItsRows) {
    // All other columns are present, so the change of key is the one thing left to do for this
    // table.
    database_->Query(
        "CREATE TABLE \"DISBSAD\" (\"id\" BIGINT NOT NULL GENERATED ALWAYS AS IDENTITY,"
        "\"created_on\" timestamptz,\"updated_on\" timestamptz,\"RecordType\" text,"
        "\"settDate\" text,\"settlementPeriod\" smallint,\"raw_id\" bigint,\"soFlag\" text,"
        "\"bsaaSTORProviderFlag\" text,\"cost\" decimal,\"volume\" decimal,\"activeFlag\" text,"
        "PRIMARY KEY (\"settDate\",\"settlementPeriod\"))");
    // The two rows differ in the period, as the former key demands, and both have a raw_id, since
    // a column of a primary key cannot be NULL.
    database_->Query(
        "INSERT INTO \"DISBSAD\" (\"settDate\", \"settlementPeriod\", \"raw_id\", \"cost\") "
        "VALUES ('2021-03-01', 1, 11, 5.5), ('2021-03-01', 2, 12, 6.5)");

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());

    EXPECT_EQ(PrimaryKeyOf(*database_, "DISBSAD"), "settDate,settlementPeriod,raw_id");
    EXPECT_EQ(database_->Query("SELECT \"settlementPeriod\", \"raw_id\", \"cost\" FROM "
                               "\"DISBSAD\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "11", "5.5"}, {"2", "12", "6.5"}}));
    EXPECT_TRUE(log_.empty());
    std::vector<std::string> changes = TakeSchemaChanges();
    // One ALTER TABLE for the whole change of key.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::string& sql) {
                                return sql.starts_with("ALTER TABLE \"DISBSAD\"");
                            }),
              1);

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    EXPECT_EQ(TakeSchemaChanges(), std::vector<std::string>{}) << "a second run changes nothing";
}

// This key is neither the one needed nor the known former one. No migration applies, so the run
// stops with a message that names both keys, and the table keeps what it has.
TEST_F(TableCreationTest, LeavesAnotherKeyOfDisbsadAsItIsAndRefusesTheTable) {
    database_->Query(
        "CREATE TABLE \"DISBSAD\" (\"settDate\" text, \"settlementPeriod\" smallint, "
        "\"raw_id\" bigint, PRIMARY KEY (\"settlementPeriod\"))");
    Status failed = CreateAllRawTables(*db_);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(),
              "table \"DISBSAD\" has the primary key (settlementPeriod); this program needs "
              "(settDate, settlementPeriod, raw_id)");
    EXPECT_EQ(PrimaryKeyOf(*database_, "DISBSAD"), "settlementPeriod");
}

TEST(KeyMigrations, EachNewKeyIsItsLayoutsKeyAndKeepsEveryColumnOfTheFormerOne) {
    // Fixed, so that a new migration has to be noted here.
    ASSERT_EQ(KeyMigrations().size(), 4u);
    for (const KeyMigration& migration : KeyMigrations()) {
        SCOPED_TRACE(migration.table);
        auto layout = std::find_if(AllLayouts().begin(), AllLayouts().end(),
                                   [&](const Layout& l) { return l.table == migration.table; });
        ASSERT_NE(layout, AllLayouts().end());
        // Compared in order as well, so a migrated table gets its key columns in the same order as
        // a newly created one.
        EXPECT_EQ(migration.new_key, KeyColumns(*layout));
        // A key that contains all columns of the former one cannot meet duplicates: rows that
        // differed before still differ. Without this rule a migration could fail on stored rows.
        for (std::string_view column : migration.former_key) {
            EXPECT_NE(std::find(migration.new_key.begin(), migration.new_key.end(), column),
                      migration.new_key.end())
                << column;
        }
        // The address is compared, so the search returns the entry of the list itself.
        EXPECT_EQ(FindKeyMigration(migration.table), &migration);
    }
    // A table without a migration gives null, which callers must expect.
    EXPECT_EQ(FindKeyMigration("FREQ"), nullptr);
}

// A table as an earlier version made it: the layout's columns, keyed by `key`.
std::string EarlierTable(const Layout& layout, const std::vector<std::string_view>& key) {
    // The last "PRIMARY KEY (" is searched for, and all from there on is replaced. This relies on
    // the key clause being the end of the statement.
    std::string statement = CreateTableStatement(layout);
    // For the columns a and b this gives PRIMARY KEY ("a","b")) where the last parenthesis closes
    // the column list of CREATE TABLE.
    std::string keyed = fmt::format("PRIMARY KEY (\"{}\"))", fmt::join(key, "\",\""));
    return statement.substr(0, statement.rfind("PRIMARY KEY (")) + keyed;
}

TEST_F(TableCreationTest, BringsEachTableWithItsFormerKeyToTheNewKeyAndKeepsItsRows) {
    // The rows of a table differ within its former key, so they can be inserted before the
    // migration, and they have values for the columns that the new key adds.
    const std::pair<std::string_view, std::string> kRows[] = {
        {"SOSO",
         "INSERT INTO \"SOSO\" (\"tradeType\", \"startTime\", \"date\", "
         "\"tradeDirection\", \"contractIdentification\", \"tradeQuantity\") VALUES ('', "
         "'12:00:00', '2024-05-01', 'A', 'C1', 10), ('', '12:00:00', '2024-05-01', 'B', 'C2', "
         "20)"},
        {"SYSWARN",
         "INSERT INTO \"SYSWARN\" (\"warningDateTime\", \"warningText\") VALUES "
         "('2024-05-01 12:00', 'NRAPM'), ('2024-05-01 12:01', 'EMN')"},
        {"BOALF",
         "INSERT INTO \"BOALF\" (\"settlementDate\", \"settlementPeriod\", \"bmUnitID\", "
         "\"timeFrom\", \"timeTo\", \"bidOfferAcceptanceNumber\") VALUES ('2024-05-01', 2, "
         "'T_A-1', '2024-05-01 00:30', '2024-05-01 00:40', 6182), ('2024-05-01', 3, 'T_A-1', "
         "'2024-05-01 00:30', '2024-05-01 00:40', 6183)"},
    };
    for (const auto& [table, rows] : kRows) {
        const Layout& layout = *std::find_if(AllLayouts().begin(), AllLayouts().end(),
                                             [&](const Layout& l) { return l.table == table; });
        // Each table listed above must have a migration, as the pointer is used without a check.
        database_->Query(EarlierTable(layout, FindKeyMigration(table)->former_key));
        database_->Query(rows);
    }
    // The tables made above went through the test database, not the session; this clears the
    // record all the same, so the counts below belong to the run.
    TakeSchemaChanges();

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());

    EXPECT_EQ(PrimaryKeyOf(*database_, "SOSO"),
              "tradeType,startTime,date,tradeDirection,contractIdentification");
    EXPECT_EQ(PrimaryKeyOf(*database_, "SYSWARN"), "warningDateTime,warningText");
    EXPECT_EQ(database_->Scalar(
                  "SELECT string_agg(\"contractIdentification\" || ':' || "
                  "\"tradeQuantity\", ',' ORDER BY \"contractIdentification\") FROM \"SOSO\""),
              "C1:10,C2:20");
    EXPECT_EQ(
        database_->Scalar("SELECT string_agg(\"warningText\", ',' ORDER BY \"warningText\") FROM "
                          "\"SYSWARN\""),
        "EMN,NRAPM");
    EXPECT_EQ(PrimaryKeyOf(*database_, "BOALF"),
              "settlementDate,settlementPeriod,bmUnitID,timeFrom,timeTo,bidOfferAcceptanceNumber");
    EXPECT_EQ(database_->Scalar("SELECT string_agg(\"bidOfferAcceptanceNumber\"::text, ',' ORDER "
                                "BY 1) FROM \"BOALF\""),
              "6182,6183");
    std::vector<std::string> changes = TakeSchemaChanges();
    // One for each of the three tables: the key is changed in a single statement, and no column
    // had to be added.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::string& sql) { return sql.starts_with("ALTER"); }),
              3)
        << fmt::format("{}", fmt::join(changes, "\n"));
    EXPECT_TRUE(log_.empty());

    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    EXPECT_EQ(TakeSchemaChanges(), std::vector<std::string>{}) << "a second run changes nothing";
}

TEST_F(TableCreationTest, RefusesATableWithoutTheKeyItNeedsAndKeepsNothing) {
    struct Case {
        const char* table;
        const char* made;
        const char* refusal;
    };
    // No key at all, a key of other columns, and a key close to a former one. Each must be refused
    // with a message that states the key found and the key needed.
    const Case kCases[] = {
        {"FREQ", "CREATE TABLE \"FREQ\" (\"spotTime\" text)",
         "table \"FREQ\" has no primary key; this program needs (reportSnapshotTime, spotTime)"},
        {"BOD",
         "CREATE TABLE \"BOD\" (\"bmUnitID\" text, \"settlementDate\" text, PRIMARY KEY "
         "(\"bmUnitID\", \"settlementDate\"))",
         "table \"BOD\" has the primary key (bmUnitID, settlementDate); this program needs "
         "(settlementDate, settlementPeriod, bmUnitID, timeFrom, timeTo, bidOfferPairNumber)"},
        // One column short of the former key is not the former key: it is not migrated.
        {"SOSO",
         "CREATE TABLE \"SOSO\" (\"startTime\" text, \"date\" text, \"tradeDirection\" "
         "text, PRIMARY KEY (\"startTime\", \"date\", \"tradeDirection\"))",
         "table \"SOSO\" has the primary key (startTime, date, tradeDirection); this program "
         "needs (tradeType, startTime, date, tradeDirection, contractIdentification)"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.table);
        database_->Query(fmt::format("DROP TABLE IF EXISTS \"{}\"", test.table));
        database_->Query(test.made);
        Status failed = CreateAllRawTables(*db_);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().text(), test.refusal);
        // BOALF comes before these tables in the creation order, so its absence shows that the run
        // undoes what it had already made when it fails.
        EXPECT_EQ(BaseTables(), test.table) << "nothing of the step is kept";
        // Leaves the database empty again, since the next case expects its own table to be the
        // only one.
        database_->Query(fmt::format("DROP TABLE \"{}\"", test.table));
    }
}

// The order of the columns does not change which rows are duplicates, and ON CONFLICT finds a
// unique index whatever the order its columns are named in. So such a key is accepted and not
// rebuilt.
TEST_F(TableCreationTest, AcceptsTheKeyItNeedsInAnotherColumnOrder) {
    database_->Query(
        "CREATE TABLE \"FREQ\" (\"reportSnapshotTime\" text, \"spotTime\" text, PRIMARY KEY "
        "(\"spotTime\", \"reportSnapshotTime\"))");
    Status created = CreateAllRawTables(*db_);
    EXPECT_TRUE(created.ok()) << created.error().text();
}

TEST_F(TableCreationTest, ThreeDisbsadActionsOfOnePeriodGiveThreeRows) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    const Layout& layout = *std::find_if(AllLayouts().begin(), AllLayouts().end(),
                                         [](const Layout& l) { return l.table == "DISBSAD"; });
    // Gives the position of a column, which is also its place in a row's values. For an unknown
    // name it gives the number of members, one past the end, so the names below must exist.
    auto column = [&](std::string_view name) {
        auto found = std::find_if(layout.members.begin(), layout.members.end(),
                                  [&](const Member& m) { return m.column == name; });
        return static_cast<std::size_t>(found - layout.members.begin());
    };
    std::vector<Row> actions;
    for (std::int64_t id : {101, 102, 103}) {
        // The settDate is not set, so it is the same in all three rows. With the period fixed at
        // 7, just raw_id tells them apart.
        Row row = ZeroRow(layout);
        row.values[column("RecordType")] = std::string("DISBSAD");
        row.values[column("settlementPeriod")] = std::int64_t{7};
        row.values[column("raw_id")] = id;
        // Gives 50.5, 51 and 51.5, so that each stored row can be matched to its id.
        row.values[column("cost")] = static_cast<double>(id) / 2;
        actions.push_back(std::move(row));
    }

    // Under the former key of settDate and settlementPeriod these three would be one row; with
    // raw_id in the key all of them are inserted.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, layout, Packed(actions)).ok());

    EXPECT_EQ(database_->Query("SELECT \"settlementPeriod\", \"raw_id\", \"cost\" FROM "
                               "\"DISBSAD\" ORDER BY 2"),
              (std::vector<std::vector<std::string>>{
                  {"7", "101", "50.5"}, {"7", "102", "51"}, {"7", "103", "51.5"}}));
}

// Both runs can find the tables missing at the same moment. Unless they take turns, one of them
// would try to create what the other has just made and fail.
TEST_F(TableCreationTest, TwoRunsCreatingTogetherOnAnEmptyDatabaseBothSucceed) {
    auto other = DbSession::Open(database_->Options());
    ASSERT_TRUE(other) << other.error().text();
    // Both sessions connect first, so that the creations start as close together as can be.
    ASSERT_TRUE(db_->Exec("SELECT 1"));
    ASSERT_TRUE((*other)->Exec("SELECT 1"));
    // Each is written by one thread and read after both have ended.
    Status first;
    Status second;
    {
        // A jthread joins when it is destroyed, so the closing brace waits for both runs.
        std::jthread one([&] { first = CreateAllRawTables(*db_); });
        std::jthread two([&] { second = CreateAllRawTables(**other); });
    }
    EXPECT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(second.ok()) << second.error().text();
    // The exact count shows that the two runs together made each table once.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = 'public' AND table_type = 'BASE TABLE'"),
              "52");
}

}  // namespace
}  // namespace tarnwick
