/*
 * Checks how connection settings are written as text, read back, handed to libpq and shown with
 * the password hidden. QuoteConnValue and ParseConnString are tested as a pair, while
 * LibpqSettings and RedactedConnString start from settings already split into keys and values. The
 * cases call the functions directly and need no server. Several error texts are compared in full,
 * so a change of wording fails here.
 */
#include "loading/db/conn_string.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ConnString, QuotesOnlyTheValuesThatNeedIt) {
    struct Case {
        std::string value;
        std::string written;
    };
    // An empty value needs quotes, or nothing would stand after its equals sign. Whitespace, a
    // single quote and a backslash also force quotes, and the last two get a backslash in front; =
    // and ; stay bare.
    const Case cases[] = {
        {"secret", "secret"},
        {"", "''"},
        {"two words", "'two words'"},
        {"it's", "'it\\'s'"},
        {"back\\slash", "'back\\\\slash'"},
        {"tab\there", "'tab\there'"},
        {"a=b;c", "a=b;c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteConnValue(c.value), c.written) << c.value;
    }
}

TEST(ConnString, ReadsBackWhatQuotingWrote) {
    const std::string values[] = {"", " ", "it's a \\ test", "'", "\\", "x=y", "tab\tand\nline"};
    for (const std::string& value : values) {
        // A second setting follows the quoted value, so a quote that closes too early or too late
        // would spoil dbname as well.
        Result<ConnSettings> read =
            ParseConnString("password=" + QuoteConnValue(value) + " dbname=db");
        ASSERT_TRUE(read) << read.error().text();
        ConnSettings expected = {{"password", value}, {"dbname", "db"}};
        EXPECT_EQ(*read, expected) << value;
    }
}

TEST(ConnString, RejectsMalformedStringsWithoutQuotingThem) {
    Result<ConnSettings> unterminated = ParseConnString("host=h password='open");
    ASSERT_FALSE(unterminated);
    EXPECT_EQ(unterminated.error().text(), "unterminated quoted string in connection info string");
    Result<ConnSettings> no_equals = ParseConnString("password=one two");
    ASSERT_FALSE(no_equals);
    // The stray word may be the rest of a password written without quotes, so the error must not
    // repeat it.
    EXPECT_EQ(no_equals.error().text().find("two"), std::string::npos);
}

TEST(ConnString, TurnsTheTimeZoneIntoAServerOptionAndFixesTheEncoding) {
    Result<ConnSettings> libpq =
        LibpqSettings({{"host", "h"}, {"port", "5432"}, {"TimeZone", "Europe/London"}});
    ASSERT_TRUE(libpq) << libpq.error().text();
    ConnSettings expected = {{"host", "h"},
                             {"port", "5432"},
                             {"options", "-c TimeZone=Europe/London"},
                             {"client_encoding", "UTF8"}};
    EXPECT_EQ(*libpq, expected);
}

TEST(ConnString, AcceptsPortsFromOneTo65535Only) {
    for (std::string port : {"1", "5432", "65535"}) {
        EXPECT_TRUE(LibpqSettings({{"port", port}})) << port;
    }
    // 65536 is the first number above the range, "12ab" begins with a valid number, and the last
    // value does not fit in 64 bits.
    for (std::string port : {"0", "70000", "65536", "-1", "", "12ab", "99999999999999999999"}) {
        Result<ConnSettings> libpq = LibpqSettings({{"port", port}});
        ASSERT_FALSE(libpq) << port;
        EXPECT_EQ(libpq.error().text(),
                  "invalid port \"" + port + "\": must be a number from 1 to 65535");
    }
}

TEST(ConnString, RejectsKeysThatLibpqDoesNotKnow) {
    Result<ConnSettings> libpq = LibpqSettings({{"colour", "blue"}});
    ASSERT_FALSE(libpq);
    EXPECT_EQ(libpq.error().text(), "invalid connection option \"colour\"");
}

TEST(ConnString, RedactsThePassword) {
    EXPECT_EQ(RedactedConnString({{"host", "h"}, {"password", "top secret"}, {"dbname", ""}}),
              "host=h password=xxxxx dbname=''");
}

}  // namespace
}  // namespace tarnwick
