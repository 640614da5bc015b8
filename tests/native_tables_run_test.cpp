// Runs into the typed tables of the schema "insights" through the built program, against the
// fake Insights API that refuses what the API's document refuses, into a database of the test's
// own: what each family of endpoints is asked and stores, revisions kept in order, the ledger and
// `status`, and the names `-s` refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/insights_run_fixture.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/insights_api_rules.hpp"

namespace tarnwick::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The items of a {"data": [...]} sample as the bare array a stream endpoint answers.
std::string BareArray(const std::string& sample) {
    // Takes the outermost brackets, first '[' to last ']', so arrays inside the items survive. The
    // sample must have no '[' ahead of its data array: an answer like the one PricesOf builds,
    // with a list in its metadata, would be cut from the wrong place. Without any '[' substr
    // throws std::out_of_range.
    const std::size_t open = sample.find('[');
    const std::size_t close = sample.rfind(']');
    return sample.substr(open, close - open + 1);
}

// One run of the program for one service and date, with the answers served to it and the rows
// expected from it. Cases() fills it with designated initializers, which must follow the order of
// the fields here; a field left out keeps its default.
struct NativeCase {
    std::string name;
    std::string service;  // what -s names
    std::string date;
    std::map<std::string, std::string> answers;  // path to body
    // The paths and queries the run must ask, in order; empty to leave them unchecked.
    std::vector<std::string> targets;
    // Read only when targets is empty, so a case that leaves both out expects no request at all.
    std::size_t request_count = 0;  // when targets are unchecked: how many requests in all
    std::string query;              // what the tables hold afterwards
    Rows expected;
    bool checked_shape = true;  // false where real answers carry fields the 2024 schema lacks
};

// One stack item of period 7, whose start is 02:00 UTC because six half hours after local midnight
// is 03:00 summer time. The sequence number goes in bare as a JSON number, while the creation time
// falls inside quotes that the raw strings around it open and close.
std::string IspStackItem(const std::string& created, int sequence) {
    return R"({"settlementDate":"2024-05-01","settlementPeriod":7,"startTime":"2024-05-01T02:00:00Z",)"
           R"("createdDateTime":")" +
           created + R"(","sequenceNumber":)" + std::to_string(sequence) +
           R"(,"id":"E_ABC","acceptanceId":null,"bidOfferPairId":-1,"cadlFlag":false,)"
           R"("soFlag":true,"storProviderFlag":null,"repricedIndicator":false,)"
           R"("reserveScarcityPrice":null,"originalPrice":-35.5,"volume":-120.25,)"
           R"("dmatAdjustedVolume":-120.25,"arbitrageAdjustedVolume":0,"nivAdjustedVolume":null,)"
           R"("parAdjustedVolume":null,"finalPrice":-35.5,"transmissionLossMultiplier":1.0,)"
           R"("tlmAdjustedVolume":null,"tlmAdjustedCost":null})";
}

// Each case names a different service, so all can share one database and every query sees only the
// rows of its own case. Queries that give more than one row sort them, since the comparison with
// `expected` depends on order.
std::vector<NativeCase> Cases() {
    // The windows follow UK local days. 26 October 2025 has 25 hours, so FREQ asks from 23:00Z the
    // day before to 00:00Z the day after. REMIT cuts such a day into 24 hours and 1 hour; both
    // parts get the same body, as answers are found by path alone, and still one row must remain.
    // ISPSTACK asks 48 periods for two sides, 96 requests, of which only the two for period 7
    // carry an item.
    return {
        {
            .name = "BM unit, settlement date: every BOALF acceptance, typed",
            .service = "BOALF",
            .date = "2024-05-01",
            .answers = {{"/datasets/BOALF/stream",
                         InsightsSample("datasets-BOALF-stream-2024-05-01.json")}},
            .targets = {"/datasets/BOALF/stream?from=2024-05-01&to=2024-05-01&"
                        "settlementPeriodFrom=1&settlementPeriodTo=50"},
            .query = "SELECT count(*), count(DISTINCT (bm_unit, acceptance_number, time_from)), "
                     "(SELECT format('%s %s %s %s %s %s %s', settlement_date, "
                     "settlement_period_from, settlement_period_to, time_from AT TIME ZONE 'UTC', "
                     "level_to, deemed_bo_flag, amendment_flag) FROM insights.boalf WHERE "
                     "acceptance_number = 6182 AND time_from = '2024-05-01T23:59:00Z') FROM "
                     "insights.boalf",
            .expected = {{"300", "300", "2024-05-02 2 3 2024-05-01 23:59:00 100 f ORI"}},
        },
        {
            .name = "BM unit without bmUnit: every MILS notification by its national grid unit",
            .service = "MILS",
            .date = "2024-05-01",
            .answers = {{"/datasets/MILS/stream",
                         BareArray(InsightsSample("datasets-MILS-2024-05-01T10-11.json"))}},
            .targets = {},
            .request_count = 1,
            .query = "SELECT count(*), count(*) FILTER (WHERE bm_unit IS NULL), "
                     "pg_typeof(notification_time)::text FROM insights.mils GROUP BY 3",
            .expected = {{"300", "8", "timestamp with time zone"}},
        },
        {
            .name = "Event window: the autumn FREQ answer keeps every reading of the hour twice",
            .service = "FREQ",
            .date = "2025-10-26",
            .answers = {{"/datasets/FREQ/stream",
                         BareArray(InsightsSample("datasets-FREQ-2025-10-26T00-45_01-15.json"))}},
            .targets = {"/datasets/FREQ/stream?measurementDateTimeFrom=2025-10-25T23:00:00Z&"
                        "measurementDateTimeTo=2025-10-27T00:00:00Z"},
            .query = "SELECT count(*), min(measurement_time) AT TIME ZONE 'UTC', "
                     "max(measurement_time) AT TIME ZONE 'UTC' FROM insights.freq",
            .expected = {{"121", "2025-10-26 00:45:00", "2025-10-26 01:15:00"}},
        },
        {
            .name = "Publication window to the end of D+1: every ATL period",
            .service = "ATL",
            .date = "2024-05-01",
            .answers = {{"/datasets/ATL/stream",
                         BareArray(InsightsSample("datasets-ATL-2024-05-01.json"))}},
            .targets = {"/datasets/ATL/stream?publishDateTimeFrom=2024-04-30T23:00:00Z&"
                        "publishDateTimeTo=2024-05-02T23:00:00Z"},
            .query = "SELECT count(*), sum(quantity)::bigint > 0, "
                     "pg_typeof(min(settlement_period))::text FROM insights.atl",
            .expected = {{"48", "t", "smallint"}},
        },
        {
            .name = "Publication window of a day, in parts of 24 hours: REMIT with its profile",
            .service = "REMIT",
            .date = "2024-10-27",
            .answers = {{"/datasets/REMIT/stream",
                         BareArray(InsightsSample("excerpt-REMIT-2026-05-06.json"))}},
            .targets = {"/datasets/REMIT/stream?publishDateTimeFrom=2024-10-26T23:00:00Z&"
                        "publishDateTimeTo=2024-10-27T23:00:00Z",
                        "/datasets/REMIT/stream?publishDateTimeFrom=2024-10-27T23:00:00Z&"
                        "publishDateTimeTo=2024-10-28T00:00:00Z"},
            .query = "SELECT revision_number, jsonb_array_length(outage_profile), "
                     "outage_profile->1->>'endTime', affected_area IS NULL, "
                     "normal_capacity FROM insights.remit",
            .expected = {{"147", "2", "2026-05-22T04:00:00Z", "t", "350"}},
        },
        {
            .name = "Path per date: system prices, nulls stay NULL",
            .service = "DISEBSP",
            .date = "2026-05-06",
            .answers = {{"/balancing/settlement/system-prices/2026-05-06",
                         InsightsSample("excerpt-DISEBSP-2026-05-06.json")}},
            .targets = {"/balancing/settlement/system-prices/2026-05-06?format=json"},
            .query = "SELECT settlement_period, system_buy_price, bsad_defaulted, "
                     "replacement_price IS NULL, created_date_time AT TIME ZONE 'UTC' FROM "
                     "insights.disebsp ORDER BY 1",
            .expected = {{"1", "96.79", "f", "t", "2026-05-06 23:44:34"},
                         {"2", "97.02", "f", "t", "2026-05-07 00:14:29"}},
        },
        {
            .name = "Path per side and period: the stacks of every period, bid and offer apart",
            .service = "ISPSTACK",
            .date = "2024-05-01",
            .answers = {{"/balancing/settlement/stack/all/bid/2024-05-01/7",
                         "{\"data\":[" + IspStackItem("2024-05-01T02:40:00Z", 1) + "]}"},
                        {"/balancing/settlement/stack/all/offer/2024-05-01/7",
                         "{\"data\":[" + IspStackItem("2024-05-01T02:40:00Z", 1) + "]}"}},
            .targets = {},
            .request_count = 96,
            .query = "SELECT bid_offer, sequence_number, acceptance_id IS NULL, "
                     "bid_offer_pair_id, arbitrage_adjusted_volume FROM insights.ispstack "
                     "ORDER BY 1",
            .expected = {{"bid", "1", "t", "-1", "0"}, {"offer", "1", "t", "-1", "0"}},
        },
        {
            .name = "No date: the BM unit register, a unit without EIC one key value",
            .service = "BMUNITS",
            .date = "2026-05-08",
            .answers = {{"/reference/bmunits/all",
                         InsightsSample("excerpt-BMUNITS-2026-05-08.json")}},
            .targets = {"/reference/bmunits/all"},
            .query = "SELECT elexon_bm_unit, eic IS NULL, fpn_flag, generation_capacity FROM "
                     "insights.bmunits WHERE national_grid_bm_unit = 'ABERU-1'",
            .expected = {{"E_ABERDARE", "t", "t", "15.400"}},
            .checked_shape = false,
        },
        {
            .name = "A date-time without a zone is UTC",
            .service = "B1610",
            .date = "2025-03-01",
            .answers = {{"/datasets/B1610/stream",
                         R"([{"dataset":"B1610","psrType":"Generation","bmUnit":"T_ABC-1",)"
                         R"("nationalGridBmUnitId":"ABC-1","settlementDate":"2025-03-01",)"
                         R"("settlementPeriod":12,"halfHourEndTime":"2025-03-01T05:30:00",)"
                         R"("quantity":150.0,"settlementRunType":"RF"}])"}},
            .targets = {},
            .request_count = 1,
            .query = "SELECT half_hour_end_time = '2025-03-01T05:30:00Z', quantity, "
                     "settlement_run_type FROM insights.b1610",
            .expected = {{"t", "150", "RF"}},
            .checked_shape = false,
        },
    };
}

// Tests here keep their answers and the shape flag as locals, hand pointers to them to Serving,
// and change them between runs of the program while one fake stays up.
class NativeTables : public InsightsRunFixture {
  protected:
    // Serves `answers` (path to body) under the document's rules; other paths answer no items.
    FakeInsightsApi::AnswerRule Serving(const std::map<std::string, std::string>* answers,
                                        const bool* checked_shape) {
        // The rule keeps the two pointers and `this`, and reads them anew for each call, so a
        // change made by the test shows in the next answer. Both pointees must outlive the fake;
        // the tests ensure it by declaring them before it, as locals are destroyed in reverse
        // order.
        return rules_.Checked([this, answers, checked_shape](const InsightsCall& call) {
            // The fake may answer on another thread than the one running the test, so the map and
            // the flag are read under the same lock that the tests take to replace them.
            std::lock_guard held(lock_);
            auto found = answers->find(call.path);
            // An unknown path gets an empty answer in the form its endpoint uses: if a bare "[]"
            // is reported as a fault for the path, the list is wrapped in "data" instead. This
            // choice is made even when checked_shape is false.
            std::string body = found == answers->end()
                                   ? (rules_.ShapeFault(call.path, "[]") ? "{\"data\":[]}" : "[]")
                                   : found->second;
            if (*checked_shape) {
                // Guards the test's own data: a sample that does not fit the API's document fails
                // the test by its path. ADD_FAILURE is used because the fatal ASSERT macros need a
                // function returning void; the answer is still sent, so the run goes on.
                if (std::optional<std::string> fault = rules_.ShapeFault(call.path, body)) {
                    ADD_FAILURE() << call.path << ": " << *fault;
                }
            }
            return InsightsAnswer{200, std::move(body), {}};
        });
    }

    // Loads a single date, given as both the first and the last of the range, into the typed
    // tables.
    DataRunOutcome RunNative(const std::string& service, const std::string& date) {
        return RunInsightsWith({"--tables", "insights"}, service, date, date);
    }

    // Used by the rule that Serving returns, so it has to live as long as the fake. It does: the
    // fixture outlasts every local of a test body.
    InsightsApiRules rules_;
    // Guards the answers and the flag that Serving points at, not the database or the list of
    // calls.
    std::mutex lock_;
};

TEST_F(NativeTables, EachFamilyIsAskedWithinTheApisRulesAndStoredTyped) {
    std::map<std::string, std::string> answers;
    bool checked_shape = true;
    // One fake serves all the cases, so its list of calls keeps growing and `before` marks where
    // the current case begins.
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    std::size_t before = 0;
    for (const NativeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        {
            // The lock is released at the end of this block, before the program starts. Held
            // across the run, it would block the fake's answer while the test waits for the
            // program to finish.
            std::lock_guard held(lock_);
            answers = c.answers;
            checked_shape = c.checked_shape;
        }
        DataRunOutcome run = RunNative(c.service, c.date);
        // Fatal on purpose: after a failed run `before` would not have moved on, and the rows of
        // this case would mean nothing. The trace above names the case in the message.
        ASSERT_EQ(run.status, 0) << run.console << run.errors;
        std::vector<std::string> targets;
        // Takes only the calls made since the previous case. BOALF makes one, so MILS starts
        // reading at index 1.
        for (std::size_t i = before; i < insights.Calls().size(); ++i) {
            targets.push_back(insights.Calls()[i].target);
        }
        before = insights.Calls().size();
        if (!c.targets.empty()) {
            // Compares whole vectors, so a missing, extra or reordered request fails as much as a
            // wrong query string does.
            EXPECT_EQ(targets, c.targets);
        } else {
            EXPECT_EQ(targets.size(), c.request_count);
        }
        EXPECT_EQ(database_->Query(c.query), c.expected);
    }
}

// DISEBSP items of period 37 as first calculated and as re-run the next day.
std::string PricesOf(const std::vector<std::pair<std::string, std::string>>& versions) {
    std::string items;
    for (const auto& [created, price] : versions) {
        // The comma goes before each item except the first, so the list has none trailing and an
        // empty `versions` gives an empty data array.
        items += std::string(items.empty() ? "" : ",") +
                 R"({"settlementDate":"2026-09-08","settlementPeriod":37,)"
                 R"("startTime":"2026-09-08T17:00:00Z","createdDateTime":")" +
                 created + R"(","systemSellPrice":)" + price + R"(,"systemBuyPrice":)" + price +
                 R"(,"bsadDefaulted":false,"priceDerivationCode":"N","netImbalanceVolume":12.5})";
    }
    return R"({"metadata":{"datasets":["DISEBSP"]},"data":[)" + items + "]}";
}

TEST_F(NativeTables, ALaterRevisionReplacesAndAnEarlierNeverDoes) {
    const std::string path = "/balancing/settlement/system-prices/2026-09-08";
    const std::string first = "2026-09-08T17:48:45Z";
    const std::string rerun = "2026-09-09T17:44:29Z";
    // Has no filter or limit, so comparing it with a single expected row also shows that no
    // revision was added beside the other.
    const std::string query =
        "SELECT system_buy_price, created_date_time AT TIME ZONE 'UTC' FROM insights.disebsp";
    struct Step {
        std::string name;
        std::vector<std::pair<std::string, std::string>> answer;
        Rows expected;
    };
    // The steps run in order against the same table, each starting from what the last one left.
    // The first puts the rerun ahead of the older item, so simply keeping the last item would give
    // 9.56 instead of 110. The third has an equal creation time and must still replace, 110
    // becoming 111.5: only a strictly older revision is turned away.
    const std::vector<Step> steps = {
        {"within one answer the later revision wins, wherever it comes",
         {{rerun, "110.0"}, {first, "9.56"}},
         {{"110", "2026-09-09 17:44:29"}}},
        {"a rerun with the older answer changes nothing",
         {{first, "9.56"}},
         {{"110", "2026-09-09 17:44:29"}}},
        {"the same revision replaces: the newest copy wins",
         {{rerun, "111.5"}},
         {{"111.5", "2026-09-09 17:44:29"}}},
    };
    std::map<std::string, std::string> answers;
    bool checked_shape = true;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        {
            std::lock_guard held(lock_);
            answers = {{path, PricesOf(step.answer)}};
        }
        DataRunOutcome run = RunNative("DISEBSP", "2026-09-08");
        ASSERT_EQ(run.status, 0) << run.console << run.errors;
        EXPECT_EQ(database_->Query(query), step.expected);
    }
}

// An answer of more items than a part holds is written part by part as it is read, in one
// transaction: the latest revision wins a row whichever part it comes in, and a fault in a later
// part stores nothing of the answer.
TEST_F(NativeTables, ALargeAnswerIsStoredWholeOrNotAtAll) {
    const std::string path = "/balancing/settlement/system-prices/2026-09-08";
    const std::string first = "2026-09-08T17:48:45Z";
    const std::string rerun = "2026-09-09T17:44:29Z";
    const std::size_t items = 25'000;  // two whole parts and a half
    // All items start as the older revision, so the rerun copies placed at the two ends are the
    // only ones that can win.
    std::vector<std::pair<std::string, std::string>> versions(items, {first, "9.56"});
    // The same revision sits in the first part at index 0 and in the last at index 24,999. On
    // equal creation times the later copy wins, so 111.5 is expected and 110 would mean that the
    // last part did not replace the first.
    versions.front() = {rerun, "110.0"};
    versions.back() = {rerun, "111.5"};
    std::vector<std::pair<std::string, std::string>> faulty = versions;
    // Index 24,900 lies in the third part, so two parts of 10,000 items have already been read
    // when the price that is not a number turns up.
    faulty[items - 100].second = "\"none\"";
    const std::string query =
        "SELECT system_buy_price, created_date_time AT TIME ZONE 'UTC' FROM insights.disebsp";
    std::map<std::string, std::string> answers = {{path, PricesOf(faulty)}};
    bool checked_shape = true;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));

    DataRunOutcome refused = RunNative("DISEBSP", "2026-09-08");
    EXPECT_NE(refused.status, 0) << refused.console;
    // Zero rows show that the parts before the fault were undone with it.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM insights.disebsp"), "0");

    {
        std::lock_guard held(lock_);
        // Only the faulty item is changed back; the same path is then loaded again into the
        // database that the refused run left.
        answers = {{path, PricesOf(versions)}};
    }
    DataRunOutcome run = RunNative("DISEBSP", "2026-09-08");
    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    // The parentheses around Rows are needed: the preprocessor does not treat braces as grouping,
    // so the commas inside would split the macro's arguments.
    EXPECT_EQ(database_->Query(query), (Rows{{"111.5", "2026-09-09 17:44:29"}}));
    // The ledger counts the items taken from the answer, 25,000, although they all fell on one row
    // of the table.
    EXPECT_EQ(database_->Scalar("SELECT rows_stored FROM tarnwick_loads"), "25000");
}

TEST_F(NativeTables, SettlementRunsRankFromTheInitialToTheDisputeRun) {
    // The items carry no creation time, so the settlement run type is what has to decide between
    // them. Unit, date and period stay the same, which makes every run compete for one row.
    auto answer = [](const std::string& run, const std::string& quantity) {
        return R"([{"dataset":"B1610","bmUnit":null,"nationalGridBmUnitId":"ABC-1",)"
               R"("settlementDate":"2025-03-01","settlementPeriod":12,)"
               R"("halfHourEndTime":"2025-03-01T05:30:00Z","quantity":)" +
               quantity + R"(,"settlementRunType":")" + run + R"("}])";
    };
    std::map<std::string, std::string> answers;
    bool checked_shape = false;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    // Each entry is the run type, its quantity and the quantity that must be stored afterwards. SF
    // arrives after R1 and leaves 10 in place; RF raises it to 12; R3 ranks below RF and is
    // ignored; DF replaces it with 13. All quantities differ, so the stored one tells which run
    // was kept.
    const std::vector<std::tuple<std::string, std::string, std::string>> runs = {
        {"R1", "10", "10"},
        {"SF", "5", "10"},
        {"RF", "12", "12"},
        {"R3", "11", "12"},
        {"DF", "13", "13"}};
    for (const auto& [run_type, quantity, kept] : runs) {
        SCOPED_TRACE(run_type);
        {
            std::lock_guard held(lock_);
            answers = {{"/datasets/B1610/stream", answer(run_type, quantity)}};
        }
        DataRunOutcome run = RunNative("B1610", "2025-03-01");
        ASSERT_EQ(run.status, 0) << run.console << run.errors;
        EXPECT_EQ(database_->Scalar("SELECT quantity FROM insights.b1610"), kept);
    }
}

TEST_F(NativeTables, TheLedgerAndStatusNameTheNativeTables) {
    std::map<std::string, std::string> answers = {
        {"/balancing/settlement/system-prices/2026-05-06",
         InsightsSample("excerpt-DISEBSP-2026-05-06.json")}};
    bool checked_shape = true;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    DataRunOutcome run = RunNative("DISEBSP", "2026-05-06");
    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    // The record type carries the schema, "insights.disebsp", rather than the name given to -s.
    EXPECT_EQ(database_->Query("SELECT record_type, settlement_date::text FROM tarnwick_loads"),
              (Rows{{"insights.disebsp", "2026-05-06"}}));

    // --missing leaves the loaded date out: nothing more is asked.
    const std::size_t asked = insights.Calls().size();
    // Uses the same date as the first run, whose ledger entry is what makes it count as loaded. A
    // run with nothing to do must still end with status 0.
    DataRunOutcome again = RunInsightsWith({"--tables", "insights", "--missing"}, "DISEBSP",
                                           "2026-05-06", "2026-05-06");
    ASSERT_EQ(again.status, 0) << again.console << again.errors;
    EXPECT_EQ(insights.Calls().size(), asked);

    std::vector<std::string> environment{"PGPASSWORD=" + server_->password};
    // getenv returns null when HOME is unset, and a std::string must not be built from null.
    if (const char* home = std::getenv("HOME")) {
        environment.push_back(std::string("HOME=") + home);
    }
    ProcessOutcome status = RunProcess(TarnwickProgram(),
                                       {"status", "-w", "-N", database_->name(), "-H",
                                        server_->host, "-U", server_->user, "-P", server_->port},
                                       "", std::chrono::seconds(20), environment);
    // The two rows are the two settlement periods of the sample, and the date comes from the run
    // above.
    EXPECT_NE(status.standard_output.find("insights.disebsp: 2 rows in insights.disebsp; loaded "
                                          "2026-05-06"),
              std::string::npos)
        << status.standard_output << status.standard_error;
}

// Into the legacy tables too, a null or missing value is NULL, never 0; a key keeps its rule.
TEST_F(NativeTables, LegacyTablesStoreANullOrMissingValueAsNull) {
    // The two ways a value can be absent: item 1 has a cost of null, item 2 has no volume field at
    // all. The temperature is null too, while its reference average is given.
    std::map<std::string, std::string> answers = {
        {"/datasets/DISBSAD",
         R"({"data":[{"dataset":"DISBSAD","settlementDate":"2024-05-01","settlementPeriod":40,)"
         R"("id":1,"cost":null,"volume":27.842,"soFlag":false,"storFlag":false},)"
         R"({"dataset":"DISBSAD","settlementDate":"2024-05-01","settlementPeriod":40,)"
         R"("id":2,"cost":2475.0,"soFlag":false,"storFlag":false}]})"},
        {"/temperature",
         R"({"data":[{"measurementDate":"2024-05-01","publishTime":"2024-05-01T17:00:00Z",)"
         R"("temperature":null,"temperatureReferenceAverage":11.2,)"
         R"("temperatureReferenceHigh":13.9,"temperatureReferenceLow":8.1}]})"}};
    bool checked_shape = true;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    for (const char* service : {"DISBSAD", "TEMP"}) {
        // Without --tables the run fills the legacy tables, which are asked from other paths than
        // the streams, as the keys of `answers` show.
        DataRunOutcome run = RunInsights(service, "2024-05-01", "2024-05-01");
        ASSERT_EQ(run.status, 0) << run.console << run.errors;
    }
    // The casts to text make the stored value plain to compare, and a null comes back from Query
    // as the word NULL, so a stored 0 could not pass for it.
    EXPECT_EQ(database_->Query("SELECT \"raw_id\"::text, \"cost\"::text, \"volume\"::text FROM "
                               "\"DISBSAD\" ORDER BY 1"),
              (Rows{{"1", "NULL", "27.842"}, {"2", "2475", "NULL"}}));
    // The reference average of 11.2 lands in the column normalReferenceTemperature; the null
    // beside it must not drag it along or drop the row.
    EXPECT_EQ(database_->Query("SELECT \"temperature\"::text, \"normalReferenceTemperature\"::text "
                               "FROM \"TEMP\""),
              (Rows{{"NULL", "11.2"}}));
}

TEST_F(NativeTables, NamesTheChosenTablesLackAreRefusedBeforeAnyRequest) {
    std::map<std::string, std::string> answers;
    bool checked_shape = true;
    FakeInsightsApi insights(Serving(&answers, &checked_shape));
    struct Refused {
        std::vector<std::string> extra;
        std::string service;
        std::string said;
    };
    // Both lists begin with FREQ, which is valid in either set of tables. One bad name must
    // therefore refuse the whole list before the good one is asked for.
    const std::vector<Refused> cases = {
        {{},
         "FREQ,AGPT",
         "service 'AGPT' is not supported: AGPT is an Insights dataset, "
         "stored in its own table with --source insights --tables insights"},
        {{"--tables", "insights"}, "FREQ,NOPE", "dataset 'NOPE' is not supported"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.service);
        DataRunOutcome run = RunInsightsWith(c.extra, c.service, "2024-05-01", "2024-05-01");
        EXPECT_NE(run.status, 0);
        // Both outputs are joined, so the message counts whichever of them it was written to.
        EXPECT_NE((run.console + run.errors).find(c.said), std::string::npos)
            << run.console << run.errors;
    }
    // Refused before the password is asked: the legacy API fills only the legacy tables.
    ProcessOutcome bmrs =
        RunProcess(TarnwickProgram(),
                   {"run", "--source", "bmrs", "--tables", "insights", "-k", "KEY", "-w", "-s",
                    "FREQ", "-f", "2024-05-01", "-t", "2024-05-01", "-N", database_->name()});
    EXPECT_EQ(bmrs.status, 1);
    EXPECT_NE(bmrs.standard_error.find("--tables insights is for --source insights only"),
              std::string::npos)
        << bmrs.standard_output << bmrs.standard_error;
    // Checked once after all the runs, so a request made by any of them would show here.
    EXPECT_TRUE(insights.Calls().empty());
}

// Needs neither the fake nor connection options, since the listing is printed without a run.
TEST_F(NativeTables, ServicesListsEveryNativeDatasetWithItsTable) {
    ProcessOutcome listing = RunProcess(TarnwickProgram(), {"services", "--tables", "insights"});
    ASSERT_EQ(listing.status, 0) << listing.standard_error;
    for (const char* line : {"AGPT +insights\\.agpt +Actual generation per production type",
                             "ISPSTACK +insights\\.ispstack +Bid and offer stacks"}) {
        // The table's column widths are left open: " +" accepts any number of spaces, and the
        // escaped dot matches only a dot. The search finds the entry anywhere in the listing, so
        // its position is not fixed.
        EXPECT_TRUE(std::regex_search(listing.standard_output, std::regex(line)))
            << line << "\n"
            << listing.standard_output;
    }
}

}  // namespace
}  // namespace tarnwick::testing
