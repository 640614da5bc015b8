/*
 * Checks how version strings are split into numbers and a pre-release tail, how the parts are
 * weighed into one rank, and how two ranks decide which version is newer. Parsing comes first and
 * can fail, and IsNewer passes such a failure on for either side. A separate test covers the
 * plain-string check, which looks at characters and not at whether the version parses.
 */
#include "app/version/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Expected parts of a string that parses. Without a pre-release tail the identifier is empty and
// the number is 0.
struct ParseCase {
    std::string text;
    int major, minor, patch;
    std::string identifier;
    int number;
};

TEST(ParseVersion, ReadsMainNumbersAndPreReleaseTail) {
    // A number may carry one leading plus, and 127 is the largest accepted. The identifier keeps
    // its case here; only the rank ignores it. An empty identifier is allowed as long as a number
    // follows the dot.
    const std::vector<ParseCase> cases = {
        {"0.0.1-beta.3", 0, 0, 1, "beta", 3},
        {"1.2.3", 1, 2, 3, "", 0},
        {"127.+0.+5", 127, 0, 5, "", 0},
        {"1.2.3.4.5", 1, 2, 3, "", 0},                   // further main pieces are ignored
        {"1.2.3-rc.7.9", 1, 2, 3, "rc", 7},              // further tail pieces are ignored
        {"1.2.3-ignored-Alpha.2", 1, 2, 3, "Alpha", 2},  // only the first and last parts count
        {"0.0.0-.1", 0, 0, 0, "", 1},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        Result<Version> v = ParseVersion(c.text);
        ASSERT_TRUE(v.ok()) << v.error().text();
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
        EXPECT_EQ(v->extras_identifier, c.identifier);
        EXPECT_EQ(v->extras_number, c.number);
    }
}

TEST(ParseVersion, RejectsMalformedStringsWithAnError) {
    // The order of the checks shows in strings with two faults. "1.0-beta" is reported for its
    // tail although it also lacks a number, so the tail's shape comes first. "0.-1.0" is cut at
    // the dash into "0." and "1.0"; the main part then has two pieces, and their count is reported
    // before the empty one is read as a number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "fewer than three numbers"},
        {"1.2", "fewer than three numbers"},
        {"1.0.0-beta", "pre-release \"beta\" has no number"},
        {"1.0-beta", "pre-release \"beta\" has no number"},
        {"128.0.0", "parsing \"128\" as a version number: value out of range"},
        {"0.-1.0", "fewer than three numbers"},  // a "-" always starts the pre-release part
        {"1.0.0-beta.300", "parsing \"300\" as a version number: value out of range"},
        {"1.0.0-beta.x", "parsing \"x\" as a version number: invalid syntax"},
        {"1.0.0-beta.", "parsing \"\" as a version number: invalid syntax"},
        {"1. 0.0", "parsing \" 0\" as a version number: invalid syntax"},
        {"1.0x.0", "parsing \"0x\" as a version number: invalid syntax"},
        {"1.++1.0", "parsing \"++1\" as a version number: invalid syntax"},
        {"1.+.0", "parsing \"+\" as a version number: invalid syntax"},
        {"../../evil", "invalid syntax"},
        {"1.\x1b[2J.0", "parsing \"\\x1b[2J\" as a version number: invalid syntax"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        Result<Version> v = ParseVersion(text);
        ASSERT_FALSE(v.ok());
        EXPECT_NE(v.error().text().find(words), std::string::npos) << v.error().text();
    }
}

TEST(ParseVersion, ReportsTheFirstFailingMainNumber) {
    // Both "x" and "y" are bad; the error names the left one.
    Result<Version> v = ParseVersion("1.x.y");
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), "parsing \"x\" as a version number: invalid syntax");
}

double RankOf(const std::string& text) {
    Result<Version> v = ParseVersion(text);
    // EXPECT, because ASSERT can't be used in a function that returns a value. The -1 avoids
    // reading a rank out of a failed result.
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? v->Rank() : -1;
}

TEST(Rank, WeighsEachPieceByPowersOf127) {
    // The patch counts 127^3 = 2048383, beta 2 * 127^2 = 32258 and the number 3 * 127 = 381, which
    // add up to 2081022. Alpha weighs 1 and a release 3 in place of beta's 2. The sums are whole
    // numbers far below 2^53, so comparing doubles for equality is exact.
    EXPECT_EQ(RankOf("0.0.1-beta.3"), 2081022.0);
    EXPECT_EQ(RankOf("0.0.1"), 2096770.0);
    EXPECT_EQ(RankOf("1.0.0"), 33038369407.0 + 3 * 16129.0);
    EXPECT_EQ(RankOf("0.1.0-alpha.0"), 260144641.0 + 16129.0);
    EXPECT_EQ(RankOf("0.0.1-BETA.3"), RankOf("0.0.1-beta.3"));  // the word's case is ignored
    EXPECT_EQ(RankOf("0.0.1-rc.0"), RankOf("0.0.1"));           // other words weigh as a release
}

struct NewerCase {
    std::string latest;
    std::string current;
    bool newer;
};

TEST(IsNewer, ComparesHashesStrictly) {
    // Ties give false in both directions. For example, alpha.127 adds 16129 + 16129 and beta.0
    // adds 32258, so neither is newer. Pairs that tie are listed both ways round where a wrong
    // comparison would show on one side only.
    const std::vector<NewerCase> cases = {
        {"0.0.1-beta.3", "0.0.1-beta.3", false},
        {"0.0.1", "0.0.1-beta.3", true},
        {"0.0.1-alpha.9", "0.0.1-beta.3", false},
        {"0.0.1-beta.4", "0.0.1-beta.3", true},
        {"0.0.1-rc.1", "0.0.1", true},
        {"0.0.1-beta.127", "0.0.1", false},
        {"0.0.1", "0.0.1-beta.127", false},
        {"0.0.1-alpha.127", "0.0.1-beta.0", false},
        {"0.127.0", "1.0.0", false},
        {"1.0.0", "0.127.0", false},
        {"0.0.2", "0.0.1", true},
        {"0.0.1", "0.0.2", false},
    };
    for (const NewerCase& c : cases) {
        SCOPED_TRACE(c.latest + " vs " + c.current);
        Result<bool> newer = LatestVersion{c.latest}.IsNewer(c.current);
        ASSERT_TRUE(newer.ok()) << newer.error().text();
        EXPECT_EQ(*newer, c.newer);
    }
}

TEST(IsNewer, FailsWhenEitherSideDoesNotParse) {
    Result<bool> bad_latest = LatestVersion{"128.0.0"}.IsNewer("0.0.1");
    ASSERT_FALSE(bad_latest.ok());
    // The quoted number shows that the error comes from the latest version, not from the current
    // one.
    EXPECT_NE(bad_latest.error().text().find("\"128\""), std::string::npos);

    EXPECT_FALSE(LatestVersion{""}.IsNewer("0.0.1").ok());
    EXPECT_FALSE(LatestVersion{"0.0.1"}.IsNewer("0.0").ok());
}

TEST(IsPlainVersionString, AcceptsOnlyLettersDigitsDotsAndDashes) {
    // "V1" passes although it has too few numbers to parse, so a plain string is not yet a valid
    // version.
    for (const char* good : {"0.0.2", "1.0.0-rc.1", "0.0.1-beta.3", "V1"}) {
        EXPECT_TRUE(IsPlainVersionString(good)) << good;
    }
    // "0.0.2..x" holds only permitted characters and is still refused, because two dots in a row
    // are not accepted.
    for (const char* bad : {"", "../../evil", "0.0.2/../../x", "0.0.2..x", "0.0.2\\x", "0.0.2 x",
                            "0.0.2+build", "0.0.2\x1b[2J", "0.0.2\n", "/etc/passwd"}) {
        EXPECT_FALSE(IsPlainVersionString(bad)) << bad;
    }
}

}  // namespace
}  // namespace tarnwick
