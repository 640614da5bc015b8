// The built program's command line as a user meets it: listings, help, usage errors and their
// exit statuses.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"

namespace tarnwick::testing {
namespace {

// One log line: "YYYY/MM/DD HH:MM:SS Error running CLI App: <text>\n".
bool IsFatalLine(const std::string& text) {
    const std::string stamp = "dddd/dd/dd dd:dd:dd ";
    // The size test comes first because back() must not be called on an empty string. A single
    // newline that is also the last character means exactly one line, so a second log line on
    // standard error makes this false.
    if (text.size() < stamp.size() || text.back() != '\n' ||
        std::count(text.begin(), text.end(), '\n') != 1) {
        return false;
    }
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (stamp[i] == 'd' ? !digit : text[i] != stamp[i]) {
            return false;
        }
    }
    // The prefix is 23 characters long and starts after the 20 of the stamp. A shorter text
    // compares unequal, and whatever follows the prefix is left for the callers to check.
    return text.compare(stamp.size(), 23, "Error running CLI App: ") == 0;
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs the listing twice, the second time with extra words after the command, which must change
// nothing.
TEST(ServicesCommand, ListsTheTwentyTwoServicesAndEndsWithStatusZero) {
    for (std::vector<std::string> arguments :
         std::vector<std::vector<std::string>>{{"services"}, {"services", "extra", "args"}}) {
        ProcessOutcome outcome = RunProcess(TarnwickProgram(), arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.standard_error;
        // Counts line ends only; the checks below for a final newline and no doubled one rule out
        // an unfinished last entry and blank lines between entries.
        EXPECT_EQ(Lines(outcome.standard_output), 22u);
        EXPECT_NE(
            outcome.standard_output.find("Name: 'PHYBMDATA' Messages: [BOALF MELS MILS QPN PN]\n"),
            std::string::npos);
        EXPECT_NE(outcome.standard_output.find("Name: 'DEVINDOD' Messages: [INDOD]\n"),
                  std::string::npos);
        EXPECT_EQ(outcome.standard_output.back(), '\n');
        EXPECT_EQ(outcome.standard_output.find("\n\n"), std::string::npos);
        EXPECT_EQ(outcome.standard_error, "");
    }
}

// One row of the table below. The rows give their values by position, so a field added anywhere
// but at the end shifts the values of every row.
struct CommandLineCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    std::string name;
    std::vector<std::string> arguments;
    // In the table, 0 for help, 1 for wrong options or a run that fails, 3 for a help topic that
    // does not exist.
    int status;
    std::vector<std::string> in_output;  // fragments of standard output, in this order
    std::string fatal;  // the text after "Error running CLI App: ", or "" for no fatal line
    std::string error;  // standard error when there is no fatal line
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, PrintsAndEndsAsAUserExpects) {
    const CommandLineCase& c = GetParam();
    ProcessOutcome outcome = RunProcess(TarnwickProgram(), c.arguments);
    ASSERT_EQ(outcome.status, c.status) << outcome.standard_output << outcome.standard_error;
    // Each search starts where the last match ended, so the fragments must follow one another
    // without overlap. In the run help, for example, "(default: 5432)" counts only if it comes
    // after the --dbport text. An empty list lets standard output hold anything, as in the rows
    // for unknown commands.
    std::size_t from = 0;
    for (const std::string& fragment : c.in_output) {
        std::size_t at = outcome.standard_output.find(fragment, from);
        ASSERT_NE(at, std::string::npos) << "missing " << fragment << " in\n"
                                         << outcome.standard_output;
        from = at + fragment.size();
    }
    // Without a fatal line, standard error must equal the expected text exactly; when both fields
    // are empty, the program must have written nothing there.
    if (c.fatal.empty()) {
        EXPECT_EQ(outcome.standard_error, c.error);
    } else {
        EXPECT_TRUE(IsFatalLine(outcome.standard_error)) << outcome.standard_error;
        // IsFatalLine has checked the stamp and the prefix but not the text. The newline ends the
        // search text so that a longer message does not match: -key would otherwise be found in
        // -keys.
        EXPECT_NE(outcome.standard_error.find("Error running CLI App: " + c.fatal + "\n"),
                  std::string::npos)
            << outcome.standard_error;
    }
}

// Enough of the general help to tell it from a command's page, which has the command's name before
// the dash.
const std::string kAppHelp = "NAME:\n   tarnwick - A new cli application\n";
const std::string kRunHelp =
    "NAME:\n   tarnwick run - Get data from ELEXON REST API and save it in Postgres DB\n";
// The five options a run from the default source requires. One date serves as both ends, which is
// a valid range of one day, so the run gets as far as needing the console.
const std::vector<std::string> kAllRunOptions = {"-k",         "KEY", "-s",         "BOD", "-f",
                                                 "2021-03-01", "-t",  "2021-03-01", "-N",  "db"};

// Puts the command before its options, as the program needs: in the option_before_run row, --key
// ahead of run is refused as undefined. RunWith({"-P", "1"}) gives run -P 1.
std::vector<std::string> RunWith(std::vector<std::string> extra) {
    std::vector<std::string> arguments{"run"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The rows also fix the order in which the program objects. A bad value is reported before missing
// options: --dbport abc alone names only the port. With the insights source the list of required
// options drops key, leaving four names of five. Reversed dates are reported before the terminal
// is set up, so a row that expects the terminal error shows that its options were accepted.
// Messages name an option as it was typed but with one dash, so -P stays -P and --dbport becomes
// -dbport.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        CommandLineCase{"no_arguments", {}, 0, {kAppHelp, "COMMANDS:", "services", "run"}, "", ""},
        CommandLineCase{"help_command", {"help"}, 0, {kAppHelp}, "", ""},
        CommandLineCase{"help_alias", {"h"}, 0, {kAppHelp}, "", ""},
        CommandLineCase{"help_option", {"--help"}, 0, {kAppHelp, "--help, -h"}, "", ""},
        CommandLineCase{"help_on_run", {"help", "run"}, 0, {kRunHelp}, "", ""},
        CommandLineCase{"run_help_option",
                        {"run", "-h"},
                        0,
                        {kRunHelp, "--key KEY, -k KEY", "The Scripting Key KEY for the Elexon",
                         "--dbhost DB_HOST_NAME, -H DB_HOST_NAME", "(default: localhost)",
                         "(default: postgres)", "--dbport 5432, -P 5432", "(default: 5432)",
                         "--source SOURCE, -S SOURCE", "bmrs (the legacy BMRS API) or insights",
                         "(default: bmrs)", "--no-password-prompt, -w", "Never read the console"},
                        "",
                        ""},
        CommandLineCase{"unknown_command", {"x"}, 3, {}, "", "No help topic for 'x'\n"},
        CommandLineCase{
            "help_on_unknown_command", {"help", "bogus"}, 3, {}, "", "No help topic for 'bogus'\n"},
        CommandLineCase{"run_without_options",
                        {"run"},
                        1,
                        {kRunHelp},
                        R"(Required flags "key, service, from, to, dbname" not set)",
                        ""},
        CommandLineCase{"run_missing_one",
                        {"run", "-k", "K", "-s", "BOD", "-f", "2021-03-01", "-t", "2021-03-01"},
                        1,
                        {kRunHelp},
                        R"(Required flag "dbname" not set)",
                        ""},
        CommandLineCase{
            "port_not_a_number",
            RunWith({"--dbport", "abc"}),
            1,
            {"Incorrect Usage: invalid value \"abc\" for flag -dbport: parse error\n\n", kRunHelp},
            R"(invalid value "abc" for flag -dbport: parse error)",
            ""},
        CommandLineCase{"port_out_of_range",
                        RunWith({"-P", "99999999999999999999"}),
                        1,
                        {"Incorrect Usage: ", kRunHelp},
                        R"(invalid value "99999999999999999999" for flag -P: value out of range)",
                        ""},
        CommandLineCase{"one_digit_month",
                        RunWith({"--from", "2021-3-1"}),
                        1,
                        {"Incorrect Usage: invalid value \"2021-3-1\" for flag -from: ", kRunHelp},
                        R"(invalid value "2021-3-1" for flag -from: parsing time "2021-3-1" as )"
                        R"("2006-01-02": cannot parse "3-1" as "01")",
                        ""},
        CommandLineCase{"unknown_source_before_missing_options",
                        RunWith({"--source", "legacy"}),
                        1,
                        {"Incorrect Usage: invalid value \"legacy\" for flag -source: must be "
                         "bmrs or insights\n\n",
                         kRunHelp},
                        R"(invalid value "legacy" for flag -source: must be bmrs or insights)",
                        ""},
        CommandLineCase{"unknown_source_by_alias",
                        RunWith({"-S=BMRS", "-k", "K"}),
                        1,
                        {"Incorrect Usage: ", kRunHelp},
                        R"(invalid value "BMRS" for flag -S: must be bmrs or insights)",
                        ""},
        CommandLineCase{"bmrs_source_needs_the_key",
                        RunWith({"--source", "bmrs"}),
                        1,
                        {kRunHelp},
                        R"(Required flags "key, service, from, to, dbname" not set)",
                        ""},
        CommandLineCase{"insights_source_needs_no_key",
                        RunWith({"--source=insights"}),
                        1,
                        {kRunHelp},
                        R"(Required flags "service, from, to, dbname" not set)",
                        ""},
        CommandLineCase{
            "insights_source_missing_dbname",
            RunWith({"-S", "insights", "-s", "FREQ", "-f", "2024-05-01", "-t", "2024-05-01"}),
            1,
            {kRunHelp},
            R"(Required flag "dbname" not set)",
            ""},
        CommandLineCase{"insights_source_without_key_reaches_the_run_action",
                        RunWith({"-S", "insights", "-s", "FREQ", "-f", "2024-05-01", "-t",
                                 "2024-05-01", "-N", "db"}),
                        1,
                        {},
                        "error setting up terminal: inappropriate ioctl for device",
                        ""},
        CommandLineCase{
            "from_after_to",
            RunWith({"-k", "K", "-s", "BOD", "-f", "2021-03-05", "-t", "2021-03-01", "-N", "db"}),
            1,
            {},
            "from date 2021-03-05 is after to date 2021-03-01",
            ""},
        CommandLineCase{"undefined_flag",
                        RunWith({"--password", "x"}),
                        1,
                        {"Incorrect Usage: flag provided but not defined: -password\n\n", kRunHelp},
                        "flag provided but not defined: -password",
                        ""},
        CommandLineCase{"flag_without_value",
                        RunWith({"-k", "K", "--service"}),
                        1,
                        {"Incorrect Usage: flag needs an argument: -service\n\n", kRunHelp},
                        "flag needs an argument: -service",
                        ""},
        CommandLineCase{"three_dashes",
                        RunWith({"---x"}),
                        1,
                        {"Incorrect Usage: bad flag syntax: ---x\n\n", kRunHelp},
                        "bad flag syntax: ---x",
                        ""},
        CommandLineCase{"dash_equals",
                        RunWith({"-=x"}),
                        1,
                        {"Incorrect Usage: bad flag syntax: -=x\n\n", kRunHelp},
                        "bad flag syntax: -=x",
                        ""},
        CommandLineCase{"option_before_run",
                        {"--key", "K", "run"},
                        1,
                        {"Incorrect Usage. flag provided but not defined: -key\n\n", kAppHelp},
                        "flag provided but not defined: -key",
                        ""},
        CommandLineCase{"services_with_undefined_option",
                        {"services", "--all"},
                        1,
                        {"Incorrect Usage: flag provided but not defined: -all\n\n",
                         "NAME:\n   tarnwick services - Lists the available Services\n"},
                        "flag provided but not defined: -all",
                        ""}),
    [](const auto& info) { return info.param.name; });

// All required options are present and a line waits in the pipe, yet the run must end with an
// error: the password is read from a terminal, and a pipe is none.
TEST(RunCommand, StandardInputFromAPipeIsNoTerminal) {
    ProcessOutcome outcome = RunProcess(TarnwickProgram(), RunWith(kAllRunOptions), "secret\n");
    ASSERT_EQ(outcome.status, 1);
    EXPECT_TRUE(IsFatalLine(outcome.standard_error)) << outcome.standard_error;
    // This is the text for ENOTTY, the error that terminal calls give on something that is not a
    // terminal. The newline makes it fill the rest of the line.
    EXPECT_NE(outcome.standard_error.find(
                  "Error running CLI App: error setting up terminal: inappropriate ioctl for "
                  "device\n"),
              std::string::npos)
        << outcome.standard_error;
    // No prompt may appear, since the terminal has to be set up before the user is asked for
    // anything.
    EXPECT_EQ(outcome.standard_output.find("password"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::testing
