/*
 * Checks the two forms in which connection settings are written. The text form is for messages: it
 * quotes values where needed and masks the password. The pairs carry the values to the connection
 * as they are, after the port has been checked.
 */
#include "loading/connection_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

TEST(ConnectionSettings, QuotesOnlyTheValuesThatNeedIt) {
    struct Case {
        std::string value;
        std::string written;
    };
    // An empty value, white space, a quote or a backslash calls for quotes, and the last two also
    // get a backslash in front. An equals sign or a semicolon does not.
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

TEST(ConnectionSettings, RedactedTextFollowsTheTemplateWithoutThePassword) {
    // The blank in this password would call for quotes, yet the mask is written bare, so the text
    // does not hint at what the password contains.
    DbOptions options{"db.example", "loader", "plain secret", "bmrs", 5432};
    EXPECT_EQ(RedactedConnText(options),
              "host=db.example user=loader password=xxxxx dbname=bmrs port=5432 sslmode=disable "
              "TimeZone=Europe/London");
    options.user = "o'brien";
    options.dbname = "my db";
    EXPECT_EQ(RedactedConnText(options),
              "host=db.example user='o\\'brien' password=xxxxx dbname='my db' port=5432 "
              "sslmode=disable TimeZone=Europe/London");
}

TEST(ConnectionSettings, PairsCarryTheValuesUnquotedWithPlainTcpAndLimits) {
    Result<ConnSettings> pairs = ConnectionPairs({"h", "o'brien", "it's a \\secret", "", 5432});
    ASSERT_TRUE(pairs) << pairs.error().text();
    auto value_of = [&](std::string_view key) {
        auto found = std::find_if(pairs->begin(), pairs->end(),
                                  [&](const auto& pair) { return pair.first == key; });
        // The marker tells a missing key from one with an empty value, such as dbname below.
        return found == pairs->end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(value_of("host"), "h");
    EXPECT_EQ(value_of("user"), "o'brien");
    EXPECT_EQ(value_of("password"), "it's a \\secret");
    EXPECT_EQ(value_of("dbname"), "");
    EXPECT_EQ(value_of("port"), "5432");
    EXPECT_EQ(value_of("sslmode"), "disable");
    EXPECT_EQ(value_of("client_encoding"), "UTF8");
    EXPECT_NE(value_of("connect_timeout"), "(none)");
    EXPECT_EQ(value_of("keepalives"), "1");
}

TEST(ConnectionSettings, AcceptsPortsFromOneTo65535Only) {
    for (std::int64_t port : {1, 5432, 65535}) {
        EXPECT_TRUE(ConnectionPairs({"h", "u", "p", "d", port})) << port;
    }
    // The port is checked at full width: cut to 16 bits, 70000 would become 4464 and pass.
    for (std::int64_t port : {0, 70000, 65536, -1}) {
        Result<ConnSettings> pairs = ConnectionPairs({"h", "u", "p", "d", port});
        ASSERT_FALSE(pairs) << port;
        EXPECT_EQ(pairs.error().text(), "invalid port \"" + std::to_string(port) +
                                            "\": must be a number from 1 to 65535");
    }
}

}  // namespace
}  // namespace tarnwick
