/*
 * Checks the exact text of log entries and of statements shown with their values, without a
 * database. A StatementLog passes each finished entry to a sink, and the tests collect the entries
 * there. The date and time at the front cannot be known beforehand, so the shape of that part is
 * checked first and the rest is compared exactly. Values are added to SqlParams in placeholder
 * order and then rendered into the statement.
 */
#include "loading/statement_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Whether the text has the shape: '9' stands for any digit, every other character for itself.
bool HasShape(std::string_view text, std::string_view shape) {
    // Equal lengths let the loop index both texts, and make a cut-off stamp fail instead of
    // matching in part.
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool fits = shape[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Entries with their local date and time taken out, as "<stamp>".
class CollectedLog {
  public:
    StatementLog::Sink Sink() {
        // The sink holds this object's address, so the object must stay in place while the log is
        // in use.
        return [this](std::string_view entry) { entries.emplace_back(entry); };
    }
    std::string WithoutStamp(std::size_t i) const {
        constexpr std::string_view kShape = "\r\n9999/99/99 99:99:99 ";
        std::string_view entry = entries.at(i);
        // A mismatch is noted and the method goes on; for an entry shorter than the stamp, the
        // substr below throws.
        EXPECT_TRUE(HasShape(entry.substr(0, kShape.size()), kShape)) << entry;
        return "\r\n<stamp> " + std::string(entry.substr(kShape.size()));
    }
    std::vector<std::string> entries;
};

TEST(StatementLog, WritesTheThreeEntryFormats) {
    CollectedLog collected;
    StatementLog log(collected.Sink());
    auto where = std::source_location::current();
    std::string at = LocationText(where);

    // 1,234,567 ns is 1.234567 ms, rounded to 1.235. An absent row count is shown as "-".
    log.Failed(where, "ERROR: boom (SQLSTATE XX000)", nanoseconds(1'234'567), std::nullopt,
               "SELECT 1");
    log.Slow(where, milliseconds(250), 3, "SELECT 2");
    log.FailedOpening(where, "cannot parse");

    ASSERT_EQ(collected.entries.size(), 3u);
    EXPECT_EQ(collected.WithoutStamp(0),
              "\r\n<stamp> \x1b[31;1m" + at +
                  " \x1b[35;1mERROR: boom (SQLSTATE XX000)\n\x1b[0m\x1b[33m[1.235ms] "
                  "\x1b[34;1m[rows:-]\x1b[0m SELECT 1\n");
    EXPECT_EQ(collected.WithoutStamp(1),
              "\r\n<stamp> \x1b[32m" + at +
                  " \x1b[33mSLOW SQL >= 200ms\n\x1b[0m\x1b[31;1m[250.000ms] \x1b[33m[rows:3]"
                  "\x1b[35m SELECT 2\x1b[0m\n");
    EXPECT_EQ(collected.WithoutStamp(2),
              "\r\n<stamp> \x1b[35m" + at +
                  "\n\x1b[0m\x1b[31m[error] \x1b[0mfailed to initialize database, got error "
                  "cannot parse\n");
}

// A log that is no terminal (a file, the journal) gets the same entries as plain text.
TEST(StatementLog, WritesPlainEntriesWithoutColour) {
    std::vector<std::string> entries;
    // Without colour the entry also loses the empty line in front: it starts with the stamp
    // itself.
    StatementLog log([&](std::string_view entry) { entries.emplace_back(entry); }, false);
    auto where = std::source_location::current();
    std::string at = LocationText(where);

    log.Failed(where, "ERROR: boom (SQLSTATE XX000)", nanoseconds(1'234'567), std::nullopt,
               "SELECT 1");
    log.Slow(where, milliseconds(250), 3, "SELECT 2");
    log.FailedOpening(where, "cannot parse");

    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::string> expected{
        at + " ERROR: boom (SQLSTATE XX000)\n[1.235ms] [rows:-] SELECT 1\n",
        at + " SLOW SQL >= 200ms\n[250.000ms] [rows:3] SELECT 2\n",
        at + "\n[error] failed to initialize database, got error cannot parse\n"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        constexpr std::string_view kStamp = "9999/99/99 99:99:99 ";
        EXPECT_TRUE(HasShape(std::string_view(entries[i]).substr(0, kStamp.size()), kStamp))
            << entries[i];
        EXPECT_EQ(entries[i].substr(kStamp.size()), expected[i]);
    }
}

TEST(StatementLog, NamesTheCallingFileRelativeToTheTree) {
    // Taken one line above the check, which is why the check subtracts 1; a line put between them
    // would break the test.
    std::string at = LocationText(std::source_location::current());
    EXPECT_EQ(at, "tests/unit/loading/statement_log_test.cpp:" +
                      std::to_string(std::source_location::current().line() - 1));
}

TEST(StatementLog, RendersEachPlaceholderAsItsReadableValue) {
    using namespace std::chrono;
    // 2021-03-04 05:06:07.250 UTC; shown in the machine's zone, so only its shape is fixed.
    sys_time<milliseconds> stamp = sys_days{year{2021} / 3 / 4} + 5h + 6min + 7s + 250ms;
    SqlParams params;
    params.Text("it's").Integer(-42).Float(0.1).TimeText("2021-03-04 05:06:07");
    // These bring the count to ten, so that $10 has to be read as a whole and not as $1 followed
    // by a 0. The timestamp then becomes $11, and $99, which has no value, must stay as written.
    for (int i = 5; i <= 10; ++i) {
        params.Integer(i);
    }
    params.Timestamp(system_clock::time_point(stamp));

    std::string rendered =
        RenderStatement("INSERT INTO \"T\" VALUES ($1,$2,$3,$4,$10,$11) -- $99", params);
    EXPECT_TRUE(HasShape(rendered,
                         "INSERT INTO \"T\" VALUES ('it\\'s',-42,0.100000,'2021-03-04 05:06:07',10,"
                         "'9999-99-99 99:99:07.25') -- $99"))
        << rendered;
}

TEST(StatementLog, DropsAZeroFractionOfTheSecond) {
    using namespace std::chrono;
    auto whole = system_clock::time_point(sys_days{year{2021} / 3 / 4} + 5h);
    // Values are counted from zero here, so this is the one a statement calls $1.
    std::string readable = SqlParams().Timestamp(whole).Readable(0);
    EXPECT_TRUE(HasShape(readable, "'9999-99-99 99:99:00'")) << readable;
}

TEST(StatementLog, ShowsAtMost200CharactersOfAValue) {
    // Far longer than the limit, as a stored document might be; just its first 200 characters and
    // its size may reach the log.
    const std::string long_text(50'000'000, 'x');
    // 300 characters make 600 bytes. The cut comes after 200 characters, which is byte 400, so the
    // limit counts characters and splits none.
    std::string accented;
    for (int i = 0; i < 300; ++i) {
        accented += "\xc3\xa9";  // one character in two bytes
    }
    SqlParams params;
    // Exactly at the limit, so it is shown whole and without a size.
    params.Text(long_text).Text(accented).Text(std::string(200, 'y'));

    std::string rendered = RenderStatement("VALUES ($1,$2,$3)", params);

    std::string shown_accents;
    for (int i = 0; i < 200; ++i) {
        shown_accents += "\xc3\xa9";
    }
    EXPECT_EQ(rendered, "VALUES ('" + std::string(200, 'x') + "'... (50000000 bytes),'" +
                            shown_accents + "'... (600 bytes),'" + std::string(200, 'y') + "')");
}

TEST(StatementLog, ShowsBinaryNumbersAsTheValuesGiven) {
    SqlParams params;
    params.Float(-1234.5).Float(1e-7).Float(0).Integer(-9223372036854775807 - 1);
    // The log shows six decimals, so 1e-7 looks like zero there; the rendered text is for reading
    // and not for recovering the exact value.
    EXPECT_EQ(RenderStatement("$1 $2 $3 $4", params),
              "-1234.500000 0.000000 0.000000 -9223372036854775808");
}

}  // namespace
}  // namespace tarnwick
