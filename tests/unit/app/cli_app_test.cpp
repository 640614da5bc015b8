/*
 * Checks the program's own command line as MakeCommandLine builds it: its commands, the values
 * their options receive and the combinations it refuses. A test hands arguments to a GeneratedCli
 * and then reads the returned request or the options held in Given. Many command lines end in -h,
 * because help counts as success without a request and still leaves the options readable, even
 * when required ones are absent. Each command line under test has a GeneratedCli of its own, so no
 * bound value carries over from another.
 */
#include "app/cli_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <variant>

#include "app/services_action.hpp"

namespace tarnwick {
namespace {

struct GeneratedCli {
    UpdateService updates{"http://127.0.0.1:18081", "0.0.1-beta.3", "Tarnwick"};
    // Built from updates, which must therefore stay declared above it: members are constructed in
    // the order of their declaration.
    Cli cli = MakeCommandLine(updates, BmrsServices());
    std::ostringstream out;

    GeneratedCli() {
        cli.app.out = &out;
        // FAIL returns from this lambda only, so the test is marked as failed but goes on after an
        // unexpected exit.
        cli.app.exit = [](int status) { FAIL() << "exit " << status; };
    }
    // A successful result can still hold no request, which means that help was shown. Tests check
    // both layers before they read a request.
    Result<std::optional<CommandRequest>> Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "tarnwick");
        return cli.Run(arguments);
    }
};

TEST(MakeCommandLine, ArgsStartEmpty) {
    GeneratedCli generated;
    // Nothing has been parsed yet, so even the defaults are absent: "localhost" and 5432 appear
    // only after a run command line has been read.
    const Cli::GivenOptions& given = generated.cli.Given();
    EXPECT_EQ(given.run.db.host, "");
    EXPECT_EQ(given.run.db.port, 0);
    // Must stop the test on a mismatch, since the lines below index the list. They fix the order
    // of the commands as well as their names.
    ASSERT_EQ(generated.cli.app.commands.size(), 4u);
    EXPECT_EQ(generated.cli.app.commands[0].name, "services");
    EXPECT_EQ(generated.cli.app.commands[1].name, "run");
    EXPECT_EQ(generated.cli.app.commands[2].name, "status");
    EXPECT_EQ(generated.cli.app.commands[3].name, "follow");
}

// A command line read as midnight passes on the Great Britain clock: a second reading of the
// clock would give "today" two different days and the run a range of two.
TEST(MakeCommandLine, TodayAndYesterdayComeFromOneClockReading) {
    using namespace std::chrono;
    GeneratedCli generated;
    // The day before British clocks go forward in 2026, so local time still equals UTC and this is
    // one second before midnight on both.
    const sys_seconds before_midnight = sys_days(2026y / March / 28) + 23h + 59min + 59s;
    // Each call returns the current reading and then moves two seconds on: the first gives
    // 23:59:59 on 28 March, a second would give 00:00:01 on 29 March.
    generated.cli.app.clock = [reading = before_midnight]() mutable {
        const sys_seconds now = reading;
        reading += 2s;
        return system_clock::time_point(now);
    };

    // Goes to the parser directly, because the dates are read from its context and no request is
    // needed.
    Result<std::optional<cli::Context>> parsed =
        generated.cli.app.Parse({"tarnwick", "run", "-S", "insights", "-s", "FREQ", "-f",
                                 "yesterday", "-t", "today", "-N", "db", "-w"});

    ASSERT_TRUE(parsed.ok() && parsed->has_value()) << generated.out.str();
    EXPECT_EQ((*parsed)->Date("from"), sys_seconds(sys_days(2026y / March / 27)));
    // With a second reading of the clock for "today" this would be 29 March, two days after
    // "yesterday".
    EXPECT_EQ((*parsed)->Date("to"), sys_seconds(sys_days(2026y / March / 28)));
}

TEST(MakeCommandLine, ParallelAndMissingBindToArgs) {
    GeneratedCli defaults;
    ASSERT_TRUE(defaults.Run({"run", "-S", "insights", "-h"}).ok());
    EXPECT_EQ(defaults.cli.Given().run.parallel, 4);
    EXPECT_FALSE(defaults.cli.Given().run.missing);

    GeneratedCli given;
    // The options stand before -h, so they are already bound when help ends the parse.
    ASSERT_TRUE(given.Run({"run", "-S", "insights", "-j", "12", "--missing", "-h"}).ok());
    EXPECT_EQ(given.cli.Given().run.parallel, 12);
    EXPECT_TRUE(given.cli.Given().run.missing);
}

TEST(MakeCommandLine, ParallelAndMissingAreRefusedWhereTheyCannotApply) {
    struct Case {
        std::vector<std::string> options;
        const char* error;
    };
    // The first three rows name no source and so get the default, bmrs. There --parallel is
    // refused for being given at all, even with the value 1. For insights, 0 and 17 lie just
    // outside the accepted 1 to 16.
    const Case cases[] = {
        {{"-k", "KEY", "-j", "2"},
         "--parallel is for --source insights only: the legacy BMRS API is asked one request at "
         "a time, with a pause after each"},
        {{"-k", "KEY", "--parallel=1"},
         "--parallel is for --source insights only: the legacy BMRS API is asked one request at "
         "a time, with a pause after each"},
        {{"-k", "KEY", "--missing"},
         "--missing is for --source insights only: runs from the legacy BMRS API are not "
         "recorded in the load ledger"},
        {{"-S", "insights", "-j", "0"}, "--parallel 0 is out of range: from 1 to 16 requests"},
        {{"-S", "insights", "-j", "17"}, "--parallel 17 is out of range: from 1 to 16 requests"},
    };
    for (const Case& c : cases) {
        GeneratedCli generated;
        // A complete run apart from the row's options, so those options are the only cause for
        // refusal. It ends in -w, which takes no value and cannot swallow the first option
        // appended.
        std::vector<std::string> arguments = {"run", "-s",         "BOD", "-f", "2024-05-01",
                                              "-t",  "2024-05-01", "-N",  "db", "-w"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Result<std::optional<CommandRequest>> outcome = generated.Run(arguments);
        ASSERT_FALSE(outcome.ok()) << c.error;
        EXPECT_EQ(outcome.error().text(), c.error);
    }
}

TEST(MakeCommandLine, StatusTakesTheDatabaseOptionsOnly) {
    GeneratedCli generated;
    Result<std::optional<CommandRequest>> outcome =
        generated.Run({"status", "-N", "market", "-H", "db.local", "-P", "6543", "-w"});
    ASSERT_TRUE(outcome.ok()) << outcome.error().text();
    ASSERT_TRUE(outcome->has_value());
    // The first star opens the result and the second the optional, which leaves the variant that
    // tells a status request from other kinds.
    ASSERT_TRUE(std::holds_alternative<StatusRequest>(**outcome));
    const DbOptions& db = std::get<StatusRequest>(**outcome).db;
    EXPECT_EQ(db.dbname, "market");
    EXPECT_EQ(db.host, "db.local");
    // No -U was given, so this is the default; the other three values come from the command line.
    EXPECT_EQ(db.user, "postgres");
    EXPECT_EQ(db.port, 6543);

    // The database options are valid here, so the refusal comes from -s, which belongs to run and
    // not to status.
    GeneratedCli with_run_option;
    Result<std::optional<CommandRequest>> refused =
        with_run_option.Run({"status", "-N", "market", "-w", "-s", "FREQ"});
    EXPECT_FALSE(refused.ok());
}

TEST(MakeCommandLine, RunOptionsBindTheirDefaultsAndValuesToArgs) {
    GeneratedCli defaults;
    Result<std::optional<CommandRequest>> helped = defaults.Run({"run", "--help"});
    ASSERT_TRUE(helped.ok());
    // The defaults below are bound all the same, which is why they can be read from Given without
    // a request.
    EXPECT_FALSE(helped->has_value()) << "help shown: no run to do";
    EXPECT_EQ(defaults.cli.Given().run.db.host, "localhost");
    EXPECT_EQ(defaults.cli.Given().run.db.user, "postgres");
    EXPECT_EQ(defaults.cli.Given().run.db.port, 5432);
    EXPECT_EQ(defaults.cli.Given().run.source, DataSource::bmrs);

    GeneratedCli given;
    Result<std::optional<CommandRequest>> helped_with_values =
        given.Run({"run", "-k", "KEY1", "--service=BOD", "-H", "db.local", "-U", "loader", "-N",
                   "bmrs", "-P", "6543", "-S", "insights", "-h"});
    ASSERT_TRUE(helped_with_values.ok());
    EXPECT_FALSE(helped_with_values->has_value());
    // The service stays the text as typed, next to the run options, while the port and the source
    // are already converted to their types.
    const Cli::GivenOptions& options = given.cli.Given();
    EXPECT_EQ(options.run.api_key, "KEY1");
    EXPECT_EQ(options.services, "BOD");
    EXPECT_EQ(options.run.db.host, "db.local");
    EXPECT_EQ(options.run.db.user, "loader");
    EXPECT_EQ(options.run.db.dbname, "bmrs");
    EXPECT_EQ(options.run.db.port, 6543);
    EXPECT_EQ(options.run.source, DataSource::insights);
    EXPECT_EQ(options.run.db.password, "") << "never from the command line";
}

TEST(MakeCommandLine, MissingRunOptionsAreNamedInOptionOrder) {
    GeneratedCli generated;
    Result<std::optional<CommandRequest>> outcome =
        generated.Run({"run", "-N", "db", "-t", "2021-03-01"});
    ASSERT_FALSE(outcome.ok());
    // The names follow the order in which the options are declared, not that of the arguments. The
    // key is among them because no source is given; the clock test above parses without one for
    // insights.
    EXPECT_EQ(outcome.error().text(), R"(Required flags "key, service, from" not set)");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the help of run.
    EXPECT_EQ(generated.out.str().rfind("NAME:\n   tarnwick run - Get data from ELEXON REST API "
                                        "and save it in Postgres DB\n",
                                        0),
              0u);
    EXPECT_NE(generated.out.str().find("   --dbport 5432, -P 5432"), std::string::npos);
    EXPECT_NE(generated.out.str().find("(default: localhost)"), std::string::npos);
}

TEST(ServiceListing, OneLinePerServiceWithItsMessagesInOrder) {
    std::string listing = FormatServiceListing(BmrsServices());
    // Every line ends in a newline, the last included, so the count of newlines is the count of
    // services.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 22);
    EXPECT_NE(listing.find("Name: 'PHYBMDATA' Messages: [BOALF MELS MILS QPN PN]\n"),
              std::string::npos);
    EXPECT_NE(listing.find("Name: 'DEVINDOD' Messages: [INDOD]\n"), std::string::npos);
    // A service without messages keeps its line, with nothing between the brackets.
    EXPECT_EQ(FormatServiceListing({{"X", ServiceConfig{}}}), "Name: 'X' Messages: []\n");
}

}  // namespace
}  // namespace tarnwick
