/*
 * Tests JSON reading, JSON writing and database scanning for the four Elexon value types. Table
 * rows name a type by enumerator; ObserveType turns that into a real object, runs one operation on
 * it and returns the outcome as plain strings and flags. One loop can therefore check rows of
 * different types. Tests that need several operations on the same object use the class directly.
 */
#include "utils/time/elexon_time.hpp"

#include <gtest/gtest.h>

#include "utils/time/london_time_zone.hpp"

namespace tarnwick {
namespace {

// The four classes share no common base, as each derives from a different ElexonValue
// instantiation, so table rows carry this tag instead.
enum class Type { time, time_without_seconds, date, clock_time };

const char* Name(Type type) {
    switch (type) {
        case Type::time:
            return "ElexonTime";
        case Type::time_without_seconds:
            return "ElexonTimeWithoutSeconds";
        case Type::date:
            return "ElexonDate";
        case Type::clock_time:
            return "ElexonClockTime";
    }
    return "?";
}

// What one operation left behind, whatever the type.
struct Observed {
    // Holds an error on failure and is empty on success, so has_value() being true means the
    // operation failed.
    Status status;
    bool is_set;
    std::string marshalled;
    std::string value;
};

// Takes the start value by copy, so the operation never alters the caller's object. The operation
// must run before the state is read, since the other three fields describe what it left behind.
template <class T, class Operation>
Observed Observe(T start, Operation operation) {
    Status status = operation(start);
    return Observed{status, start.IsSet(), start.MarshalJSON(), start.Value()};
}

// Runs `operation` on a value of `type` that starts as `start`.
template <class Operation>
Observed ObserveType(Type type, const Instant& start, Operation operation) {
    // Each branch passes a different class to Observe, so the operation has to be a generic
    // callable such as a lambda taking auto&.
    switch (type) {
        case Type::time:
            return Observe(ElexonTime(start), operation);
        case Type::time_without_seconds:
            return Observe(ElexonTimeWithoutSeconds(start), operation);
        case Type::date:
            return Observe(ElexonDate(start), operation);
        case Type::clock_time:
            return Observe(ElexonClockTime(start), operation);
    }
    // Reached only for a value outside the enumerators, as each case returns.
    return {};
}

// Starts from the zero instant, so a set result can only come from the token.
Observed Unmarshal(Type type, std::string_view token) {
    return ObserveType(type, Instant{}, [&](auto& value) { return value.UnmarshalJSON(token); });
}

// The caller chooses the start, because a set one is needed to tell a cleared value from one left
// alone.
Observed Scan(Type type, const Instant& start, const ScanSource& source) {
    return ObserveType(type, start, [&](auto& value) { return value.Scan(source); });
}

// A JSON token and the value it gives: its printed form, or a part of the error.
struct TokenCase {
    Type type;
    std::string_view token;
    std::string_view printed;  // empty when the token must be rejected
    std::string_view error = "";
};

TokenCase Prints(Type type, std::string_view token, std::string_view printed) {
    return TokenCase{type, token, printed};
}

// The empty printed form is what marks the row as a rejection in the loop. The error is searched
// for as a substring, so a row may give a whole message or just a fragment.
TokenCase Rejects(Type type, std::string_view token, std::string_view error) {
    return TokenCase{type, token, "", error};
}

// Rows are grouped by type. Fractions and seconds are cut, not rounded: 05:06:59 prints as 05:06
// without seconds. A full date and time without a zone is rejected for the minute and date types,
// because it fits neither their own layout nor the zoned one.
const TokenCase kTokenCases[] = {
    Prints(Type::time, R"("2021-03-04 05:06:07")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-03-04 5:06:07")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-03-04   05:06:07")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-03-04 05:06:07.250")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-03-04 05:06:07:GMT")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-03-04 05:06:07:GMT+1")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(""2021-03-04 05:06:07""")", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04 05:06:07)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"("2021-01-15 12:00:00:BST")", "2021-01-15 11:00:00"),
    // Text fitting neither layout reports the zoned layout's error.
    Rejects(Type::time, R"("2021-03-04 05:06:07x")",
            R"(parsing time "2021-03-04 05:06:07x" as "YYYY-MM-DD hh:mm:ss:ZONE": )"
            R"(cannot parse "x" as ":")"),
    Rejects(Type::time, R"("2021-03-04 05:06:07:GMT:UTC")", "extra text"),
    Rejects(Type::time, R"("2021-03-04")", "cannot parse"),
    Rejects(Type::time, R"("")", "cannot parse"),
    Rejects(Type::time, R"(")", "cannot parse"),
    Rejects(Type::time, R"("2021-03-04\u002005:06:07")", "cannot parse"),  // no unescaping
    Rejects(Type::time, R"(" 2021-03-04 05:06:07")", "cannot parse"),

    Prints(Type::time_without_seconds, R"("2021-03-04 05:06")", "2021-03-04 05:06"),
    Prints(Type::time_without_seconds, R"("2021-03-04 5:06")", "2021-03-04 05:06"),
    Prints(Type::time_without_seconds, R"("2021-03-04 05:06:59:GMT")", "2021-03-04 05:06"),
    Rejects(Type::time_without_seconds, R"("2021-03-04 05:06:07")", "cannot parse"),

    Prints(Type::date, R"("2021-03-04")", "2021-03-04"),
    Prints(Type::date, R"("2021-03-04 05:06:07:UTC")", "2021-03-04"),
    // The date part in the value's own zone, not in UTC (where it is the day before).
    Prints(Type::date, R"("2021-07-04 00:30:00:BST")", "2021-07-04"),
    Prints(Type::date, R"("2021-07-04 00:30:00:GMT+1")", "2021-07-04"),
    Rejects(Type::date, R"("2021-03-04 05:06:07")", "cannot parse"),
    Rejects(Type::date, R"("2021-02-30")", "cannot parse"),
    Rejects(Type::date, R"("2021-03-04x")", "cannot parse"),

    Prints(Type::clock_time, R"("05:06:07")", "05:06:07"),
    Prints(Type::clock_time, R"("5:06:07")", "05:06:07"),
    Prints(Type::clock_time, R"("00:00:00")", "00:00:00"),
    Prints(Type::clock_time, R"("2021-03-04 05:06:07:UTC")", "05:06:07"),
    Prints(Type::clock_time, R"("2021-01-15 12:00:00:BST")", "11:00:00"),
    Rejects(Type::clock_time, R"("25:00:00")", "cannot parse"),
    Rejects(Type::clock_time, R"("05:06")", "cannot parse"),
};

TEST(ElexonTimeTypes, UnmarshalJSONReadsThePrimaryThenTheZonedLayout) {
    for (const TokenCase& c : kTokenCases) {
        // Rows share the same assertion lines, so the trace is what identifies the failing type
        // and token.
        SCOPED_TRACE(testing::Message() << Name(c.type) << " " << c.token);
        const Observed observed = Unmarshal(c.type, c.token);
        if (c.printed.empty()) {
            // Must be an ASSERT, because the next check dereferences the status. A failure here
            // also ends the test, leaving later rows unchecked.
            ASSERT_TRUE(observed.status.has_value()) << observed.value;
            EXPECT_NE(observed.status->text().find(c.error), std::string::npos)
                << observed.status->text();
            EXPECT_FALSE(observed.is_set);
            continue;
        }
        // The message dereferences the status, which is valid because gtest evaluates it only when
        // the assertion fails, and then an error is present.
        ASSERT_FALSE(observed.status.has_value()) << observed.status->text();
        EXPECT_TRUE(observed.is_set);
        EXPECT_EQ(observed.value, c.printed);
        // Compared with the printed form and not with the token: an input of 5:06:07 is written
        // back as 05:06:07.
        EXPECT_EQ(observed.marshalled, "\"" + std::string(c.printed) + "\"");
    }
}

TEST(ElexonTimeTypes, NullLeavesTheValueUnsetAndPrintsTheZeroValue) {
    const struct {
        Type type;
        std::string_view zero_text;
    } cases[] = {
        {Type::time, "0001-01-01 00:00:00"},
        {Type::time_without_seconds, "0001-01-01 00:00"},
        {Type::date, "0001-01-01"},
        {Type::clock_time, "00:00:00"},
    };
    for (const auto& c : cases) {
        // None, one and two pairs of quotes all reduce to the same text, since stripping happens
        // before the comparison with null.
        for (std::string_view token : {"null", "\"null\"", "\"\"null\"\""}) {
            SCOPED_TRACE(testing::Message() << Name(c.type) << " " << token);
            const Observed observed = Unmarshal(c.type, token);
            EXPECT_FALSE(observed.status.has_value());
            EXPECT_FALSE(observed.is_set);
            EXPECT_EQ(observed.marshalled, "null");
            // Value() prints the zero instant where MarshalJSON gives null, so its text alone
            // doesn't show whether a value is set.
            EXPECT_EQ(observed.value, c.zero_text);
        }
    }
}

// Uses one object throughout, since the point is what a later call does to the state an earlier
// one left.
TEST(ElexonTimeTypes, UnmarshalJSONOverwritesAnEarlierValue) {
    ElexonDate date;
    ASSERT_FALSE(date.UnmarshalJSON("\"2021-03-04\"").has_value());
    ASSERT_TRUE(date.IsSet());
    // 30 February fits neither layout, and the failed parse resets the date instead of keeping 4
    // March.
    EXPECT_TRUE(date.UnmarshalJSON("\"2021-02-30\"").has_value());
    EXPECT_FALSE(date.IsSet());
    // Sets the date again; otherwise the unset state after the failure would hide whether null
    // clears it.
    ASSERT_FALSE(date.UnmarshalJSON("\"2021-03-04\"").has_value());
    EXPECT_FALSE(date.UnmarshalJSON("null").has_value());
    EXPECT_FALSE(date.IsSet());
}

TEST(ElexonTimeTypes, MarshalledValuesReadBackWithTheSameDigitsInUtc) {
    ElexonTime time;
    // 05:06:07 BST is the instant 04:06:07 UTC, but it prints its own digits without a zone.
    ASSERT_FALSE(time.UnmarshalJSON("\"2021-07-04 05:06:07:BST\"").has_value());
    ElexonTime again;
    ASSERT_FALSE(again.UnmarshalJSON(time.MarshalJSON()).has_value());
    EXPECT_EQ(again.Value(), time.Value());
    // The second value is 05:06:07 UTC, one hour after the first: a round trip keeps the digits,
    // not the instant.
    EXPECT_EQ(again.instant().seconds, time.instant().seconds + std::chrono::hours{1})
        << "the printed digits are read back as UTC";
}

TEST(ElexonTimeTypes, ScanReadsTextWithThePrimaryLayoutOnly) {
    // A set starting value makes the unset checks below meaningful, as Scan itself has to clear
    // it.
    const Instant set = *ParseTimestampWithoutTimeZone("2020-01-01 00:00:00");
    // The rows with a zone suffix have a form that UnmarshalJSON accepts through its fallback;
    // Scan has none and must reject them.
    const struct {
        Type type;
        ScanSource source;
        std::string_view printed;  // empty when Scan must fail and leave the value unset
    } cases[] = {
        {Type::time, DbText{"2021-03-04 05:06:07"}, "2021-03-04 05:06:07"},
        {Type::time, DbText{"2021-03-04 05:06:07.5"}, "2021-03-04 05:06:07"},
        {Type::time, DbText{"2021-03-04 05:06:07:GMT"}, ""},
        {Type::time, DbText{""}, ""},
        {Type::time_without_seconds, DbText{"2021-03-04 05:06"}, "2021-03-04 05:06"},
        {Type::time_without_seconds, DbText{"2021-03-04 05:06:00:UTC"}, ""},
        {Type::date, DbText{"2021-03-04"}, "2021-03-04"},
        {Type::date, DbText{"2021-03-04 00:00:00:UTC"}, ""},
        {Type::clock_time, DbText{"23:59:59"}, "23:59:59"},
        {Type::clock_time, DbText{"2021-03-04 23:59:59:UTC"}, ""},
    };
    for (const auto& c : cases) {
        // The pointer difference gives the row's index, which serves as a label because the source
        // is a variant.
        SCOPED_TRACE(testing::Message() << Name(c.type) << " case " << (&c - cases));
        const Observed observed = Scan(c.type, set, c.source);
        if (c.printed.empty()) {
            EXPECT_TRUE(observed.status.has_value());
            EXPECT_FALSE(observed.is_set);
            continue;
        }
        ASSERT_FALSE(observed.status.has_value()) << observed.status->text();
        EXPECT_EQ(observed.value, c.printed);
    }
}

TEST(ElexonTimeTypes, ScanOfNullUnsetsAndOfOtherKindsFailsUnchanged) {
    const Instant set = *ParseTimestampWithoutTimeZone("2020-01-01 00:00:00");
    const struct {
        Type type;
        std::string_view message;
    } cases[] = {
        {Type::time, "invalid type for ElexonTime"},
        {Type::time_without_seconds, "invalid type for ElexonTimeWithoutSeconds"},
        {Type::date, "invalid type for ElexonDate"},
        {Type::clock_time, "invalid type for Elexon clock time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.type));
        // The kind of value decides here, not its type name: whatever is neither null nor text
        // ends in the traits' message.
        const Observed other = Scan(c.type, set, DbOther{"timestamp"});
        ASSERT_TRUE(other.status.has_value());
        EXPECT_EQ(other.status->text(), c.message);
        // Still set, in contrast to unreadable text, which clears the value.
        EXPECT_TRUE(other.is_set);

        // Scans a fresh copy of the set value, so the result doesn't depend on the failed scan
        // above.
        const Observed null = Scan(c.type, set, DbNull{});
        EXPECT_FALSE(null.status.has_value());
        EXPECT_FALSE(null.is_set);
        EXPECT_EQ(null.marshalled, "null");
    }
}

// Midnight is held on 1 January of year 0, which is 366 days before the zero instant of year 1, so
// it doesn't count as unset.
TEST(ElexonTimeTypes, ClockTimeOfMidnightIsSet) {
    ElexonClockTime midnight;
    ASSERT_FALSE(midnight.UnmarshalJSON("\"00:00:00\"").has_value());
    EXPECT_TRUE(midnight.IsSet());
    EXPECT_EQ(midnight.Value(), "00:00:00");
    // Both print 00:00:00, so only comparing the instants tells them apart.
    EXPECT_NE(midnight, ElexonClockTime{});
}

}  // namespace
}  // namespace tarnwick
