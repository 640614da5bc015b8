/*
 * Drives a small two-command application through its parser and compares the outcome with fixed
 * texts and values. The fixture points the streams, the exit hook, the actions and two of the
 * options at its own members, so a test calls Run or Parse and then reads those members. Run goes
 * on to the command's action, while Parse stops once the options are read. The members keep their
 * contents between calls in one test, so a test that calls again must clear whatever the next call
 * might leave untouched.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnwick::cli {
namespace {

// An application like the program's: a command without options and one with a required text,
// a defaulted integer bound to a field, and a date; the action records what it saw.
class ParserApp : public ::testing::Test {
  protected:
    // The hooks and bound options refer to members declared further down. That works because this
    // body runs only after all of them have been constructed.
    ParserApp() {
        app_.out = &out_;
        app_.err = &err_;
        // Recording the status instead of ending the process keeps the test alive, and control
        // returns to the parser, which still hands back a status.
        app_.exit = [this](int status) { exitStatus_ = status; };
        app_.commands = {
            Command{.name = "list",
                    .aliases = {},
                    .usage = "Lists things",
                    .options = {},
                    .action = [this](Context&) -> Status {
                        ran_ = "list";
                        return kOk;
                    }},
            Command{.name = "go",
                    .aliases = {},
                    .usage = "Goes",
                    .options = {RequiredOption("name", "n", ValueKind::text, "The `NAME` to use",
                                               BindTo(name_)),
                                NumberWithDefault("count", "c", "How many", 3, BindTo(count_)),
                                RequiredOption("day", "d", ValueKind::date, "The day `2006-01-02`",
                                               nullptr)},
                    .action = [this](Context& context) -> Status {
                        ran_ = "go";
                        // The day option has nullptr where the others have a bound field, so its
                        // value can be read only from the context.
                        day_ = context.Date("day");
                        rest_ = context.Args();
                        return kOk;
                    }},
        };
    }

    // Puts a full path in front as the program name. The help texts below show only "prog", its
    // last part.
    Status Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/local/bin/prog");
        return app_.Run(arguments);
    }

    App app_;
    std::ostringstream out_;
    std::ostringstream err_;
    // Empty until the hook is called, so an exit with status 0 would differ from no exit at all.
    std::optional<int> exitStatus_;
    std::string ran_;
    std::string name_;
    // Starts at 0 and not at the option's default, so a 3 found here must have been written
    // through the option.
    std::int64_t count_ = 0;
    std::chrono::sys_seconds day_{};
    std::vector<std::string> rest_;
};

TEST_F(ParserApp, ReadsEveryOptionSpelling) {
    using namespace std::chrono;
    // One or two dashes are accepted for both long and short names, with the value after "=" or as
    // the next argument. The last row gives the name twice in different spellings, and the later
    // "x" must replace "first".
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {"go", "--name", "x", "--count", "7", "--day", "2021-03-01"},
             {"go", "-n", "x", "-c", "7", "-d", "2021-03-01"},
             {"go", "-name=x", "--c=7", "--day=2021-03-01"},
             {"go", "--name", "first", "-n=x", "-c", "7", "-d", "2021-03-01"},
         }) {
        // Without this, "go" from the row before would satisfy the check even if the action did
        // not run.
        ran_.clear();
        ASSERT_TRUE(Run(arguments).ok()) << out_.str();
        EXPECT_EQ(ran_, "go");
        EXPECT_EQ(name_, "x");
        EXPECT_EQ(count_, 7);
        EXPECT_EQ(day_, sys_seconds(sys_days(2021y / March / 1)));
    }
    // The stream gathers the output of all four rows, so this one check covers them together.
    EXPECT_EQ(out_.str(), "");
}

TEST_F(ParserApp, DefaultsReachTheirFieldsWhenNotGiven) {
    ASSERT_TRUE(Run({"go", "-n", "x", "-d", "2021-03-01"}).ok());
    EXPECT_EQ(count_, 3);
}

TEST_F(ParserApp, OptionsEndAtTheFirstOtherArgumentAndTheRestIsLeft) {
    // "extra" ends the options, so the "-c 9" behind it is plain text and the count keeps its
    // default of 3.
    ASSERT_TRUE(Run({"go", "-n", "x", "-d", "2021-03-01", "extra", "-c", "9"}).ok());
    EXPECT_EQ(count_, 3);
    EXPECT_EQ(rest_, (std::vector<std::string>{"extra", "-c", "9"}));
    // "--" ends the options too, but unlike "extra" it is dropped from the remaining arguments.
    ASSERT_TRUE(Run({"go", "-n", "x", "-d", "2021-03-01", "--", "-c", "9"}).ok());
    EXPECT_EQ(rest_, (std::vector<std::string>{"-c", "9"}));
    // A lone "-" is ordinary text: after -n it is the name, and where an option could stand it
    // ends the options and stays in the rest.
    ASSERT_TRUE(Run({"go", "-n", "-", "-d", "2021-03-01", "-", "-c"}).ok());
    EXPECT_EQ(name_, "-");
    EXPECT_EQ(rest_, (std::vector<std::string>{"-", "-c"}));
}

TEST_F(ParserApp, CommandWithoutOptionsIgnoresExtraArguments) {
    ASSERT_TRUE(Run({"list", "extra", "args"}).ok());
    EXPECT_EQ(ran_, "list");
}

TEST_F(ParserApp, ParseReadsTheOptionsButRunsNoAction) {
    // The result has three forms: an error for a refused command line, an empty optional when help
    // was shown, and a context when a command is ready to run.
    Result<std::optional<Context>> parsed =
        app_.Parse({"prog", "go", "-n", "x", "-d", "2021-03-01", "extra"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    ASSERT_TRUE(parsed->has_value());
    EXPECT_EQ((*parsed)->command().name, "go");
    EXPECT_EQ((*parsed)->Args(), (std::vector<std::string>{"extra"}));
    EXPECT_EQ(name_, "x") << "the destinations are filled";
    EXPECT_EQ(ran_, "") << "no action runs";

    Result<std::optional<Context>> helped = app_.Parse({"prog", "go", "--help"});
    ASSERT_TRUE(helped.ok());
    EXPECT_FALSE(helped->has_value());
    Result<std::optional<Context>> refused = app_.Parse({"prog", "go", "-d", "2021-3-1"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(ran_, "");
}

// The fields work together. A non-empty output is followed by the error text, a blank line and
// then the start of the help. With an exit status, standard output must stay empty and the error
// goes to the error stream.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string error;        // "" for none
    std::string output;       // what standard output begins with
    std::string help_of;      // "app" or a command name: the help that follows
    std::optional<int> exit;  // an exit status asked for
};

TEST_F(ParserApp, UsageErrorsAndHelp) {
    // Only the opening lines of each help, enough to tell the two apart. The whole texts are
    // compared in the next test.
    const std::string go = "NAME:\n   prog go - Goes\n";
    const std::string app_help = "NAME:\n   prog - A new cli application\n";
    // A value error names the flag as it was typed, less one dash: --count gives "-count" and -c
    // gives "-c". Missing required options bring the help without an "Incorrect Usage" line, and
    // that line ends in a colon for a command but a full stop for the application.
    for (const UsageCase& c : std::vector<UsageCase>{
             {{}, "", "", "app", {}},
             {{"-h"}, "", "", "app", {}},
             {{"--help"}, "", "", "app", {}},
             {{"help"}, "", "", "app", {}},
             {{"h"}, "", "", "app", {}},
             {{"help", "go"}, "", "", "go", {}},
             {{"go", "-h"}, "", "", "go", {}},
             {{"go", "-n", "x", "--help"}, "", "", "go", {}},
             {{"go"}, R"(Required flags "name, day" not set)", "", "go", {}},
             {{"go", "-d", "2021-03-01"}, R"(Required flag "name" not set)", "", "go", {}},
             {{"go", "-n", "x", "-d", "2021-3-1"},
              R"(invalid value "2021-3-1" for flag -d: parsing time "2021-3-1" as "2006-01-02": )"
              R"(cannot parse "3-1" as "01")",
              "Incorrect Usage: ",
              "go",
              {}},
             {{"go", "--count", "abc"},
              R"(invalid value "abc" for flag -count: parse error)",
              "Incorrect Usage: ",
              "go",
              {}},
             {{"go", "-c=99999999999999999999"},
              R"(invalid value "99999999999999999999" for flag -c: value out of range)",
              "Incorrect Usage: ",
              "go",
              {}},
             {{"go", "--colour", "red"},
              "flag provided but not defined: -colour",
              "Incorrect Usage: ",
              "go",
              {}},
             {{"go", "-n"}, "flag needs an argument: -n", "Incorrect Usage: ", "go", {}},
             {{"go", "---n", "x"}, "bad flag syntax: ---n", "Incorrect Usage: ", "go", {}},
             {{"go", "-=x"}, "bad flag syntax: -=x", "Incorrect Usage: ", "go", {}},
             {{"go", "-h=maybe"},
              R"(invalid boolean value "maybe" for -h: parse error)",
              "Incorrect Usage: ",
              "go",
              {}},
             {{"-n", "x", "go"},
              "flag provided but not defined: -n",
              "Incorrect Usage. ",
              "app",
              {}},
             {{"nope"}, "No help topic for 'nope'", "", "", 3},
             {{"help", "nope"}, "No help topic for 'nope'", "", "", 3},
         }) {
        std::string shown = ::testing::PrintToString(c.arguments);
        // All rows share one fixture, and the output is compared from its first character, so text
        // left from an earlier row would break the match.
        out_.str("");
        err_.str("");
        exitStatus_.reset();
        ran_.clear();
        Status status = Run(c.arguments);
        EXPECT_EQ(status.ok() ? "" : status.error().text(), c.error) << shown;
        EXPECT_EQ(exitStatus_, c.exit) << shown;
        EXPECT_EQ(ran_, "") << shown << ": no action runs";
        std::string expected = c.output;
        // For "go -n" this gives "Incorrect Usage: flag needs an argument: -n", a blank line and
        // then the help of go. For a bare "go" the output is empty, so the help is expected at
        // once.
        if (!expected.empty()) {
            expected += c.error + "\n\n";
        }
        if (c.help_of == "app") {
            expected += app_help;
        } else if (c.help_of == "go") {
            expected += go;
        }
        // Compares a prefix only. In the rows with an exit status the expected text is empty and
        // would match anything, hence the separate check for empty output below.
        EXPECT_EQ(out_.str().substr(0, expected.size()), expected) << shown;
        if (c.exit) {
            EXPECT_EQ(out_.str(), "") << shown;
            EXPECT_EQ(err_.str(), c.error + "\n") << shown;
        } else {
            EXPECT_EQ(err_.str(), "") << shown;
        }
    }
}

TEST_F(ParserApp, HelpShowsValueNamesDefaultsAndEveryCommand) {
    ASSERT_TRUE(Run({"help", "go"}).ok());
    // Descriptions line up two blanks after the longest entry, here the day option. A backquoted
    // word in the usage replaces "value" as the value's name, and the defaulted option alone shows
    // a default.
    EXPECT_EQ(out_.str(),
              "NAME:\n"
              "   prog go - Goes\n"
              "\n"
              "USAGE:\n"
              "   prog go [command options] [arguments...]\n"
              "\n"
              "OPTIONS:\n"
              "   --name NAME, -n NAME             The NAME to use\n"
              "   --count value, -c value          How many (default: 3)\n"
              "   --day 2006-01-02, -d 2006-01-02  The day 2006-01-02\n"
              "   --help, -h                       show help\n");
    out_.str("");
    ASSERT_TRUE(Run({}).ok());
    // The help command and the --help option are listed although the fixture defines neither.
    EXPECT_EQ(out_.str(),
              "NAME:\n"
              "   prog - A new cli application\n"
              "\n"
              "USAGE:\n"
              "   prog [global options] command [command options] [arguments...]\n"
              "\n"
              "COMMANDS:\n"
              "   list     Lists things\n"
              "   go       Goes\n"
              "   help, h  Shows a list of commands or help for one command\n"
              "\n"
              "GLOBAL OPTIONS:\n"
              "   --help, -h  show help\n");
}

}  // namespace
}  // namespace tarnwick::cli
