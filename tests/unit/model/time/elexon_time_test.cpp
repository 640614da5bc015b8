/*
 * Checks four time value types that share the operations ReadText, Value and instant. A case names
 * its type by an enum value; ObserveType turns that into a C++ type, and Observe runs the
 * operation and copies the outcome into a plain struct, so one table can serve the four types.
 * Reading tries the type's own layout first and the zoned layout second. The text null and a
 * failed read both leave the zero instant, which is how an unset value is recognised.
 */
#include "model/time/elexon_time.hpp"

#include <gtest/gtest.h>

#include "tests/support/zero_instant.hpp"

namespace tarnwick {
namespace {

// A type added here also needs a case in Name and in ObserveType; without one, both fall through
// to their last return.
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
    // Whether a value is set is worked out from its instant, so is_set is false for the zero
    // instant whatever the status says.
    Status status;
    bool is_set;
    std::string value;
};

// `start` is a local copy that the operation changes through a reference. The operation has to run
// before the result is built, since instant() and Value() must show the state it left.
template <class T, class Operation>
Observed Observe(T start, Operation operation) {
    Status status = operation(start);
    return Observed{status, !IsZeroInstant(start.instant()), start.Value()};
}

// Runs `operation` on a value of `type` that starts as `start`.
template <class Operation>
Observed ObserveType(Type type, const Instant& start, Operation operation) {
    // Each case calls `operation` with a different argument type, so callers pass a generic lambda
    // taking auto&.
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
    return {};
}

Observed Read(Type type, std::string_view text) {
    // The value starts at the zero instant, so is_set afterwards tells whether this read stored
    // something.
    return ObserveType(type, Instant{}, [&](auto& value) { return value.ReadText(text); });
}

// A text and the value it gives: its printed form, or a part of the error.
struct TextCase {
    Type type;
    std::string_view text;
    std::string_view printed;  // empty when the text must be rejected
    std::string_view error = "";
};

TextCase Prints(Type type, std::string_view text, std::string_view printed) {
    return TextCase{type, text, printed};
}

// The empty `printed` marks the case as a rejection. `error` is looked for as a part of the
// message, so a short piece such as "extra text" is enough.
TextCase Rejects(Type type, std::string_view text, std::string_view error) {
    return TextCase{type, text, "", error};
}

// A zone changes the printed digits only when it is not in effect on that date: 12:00 BST on 15
// January is 11:00 UTC, and London is on GMT then, so 11:00 is printed. Parts a type does not
// print are cut off, not rounded: 05:06:59 prints as 05:06. A time with seconds but no zone fits
// neither layout of the type without seconds and is refused. The raw strings keep quotes and
// backslashes as ordinary characters.
const TextCase kTextCases[] = {
    Prints(Type::time, R"(2021-03-04 05:06:07)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04 5:06:07)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04   05:06:07)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04 05:06:07.250)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04 05:06:07:GMT)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-03-04 05:06:07:GMT+1)", "2021-03-04 05:06:07"),
    Prints(Type::time, R"(2021-01-15 12:00:00:BST)", "2021-01-15 11:00:00"),
    // Text fitting neither layout reports the zoned layout's error.
    Rejects(Type::time, R"(2021-03-04 05:06:07x)",
            R"(parsing time "2021-03-04 05:06:07x" as "YYYY-MM-DD hh:mm:ss:ZONE": )"
            R"(cannot parse "x" as ":")"),
    Rejects(Type::time, R"(2021-03-04 05:06:07:GMT:UTC)", "extra text"),
    Rejects(Type::time, R"(2021-03-04)", "cannot parse"),
    Rejects(Type::time, "", "cannot parse"),
    Rejects(Type::time, R"(")", "cannot parse"),
    Rejects(Type::time, R"("2021-03-04 05:06:07")", "cannot parse"),     // quotes are text
    Rejects(Type::time, R"(2021-03-04\u002005:06:07)", "cannot parse"),  // no unescaping
    Rejects(Type::time, R"( 2021-03-04 05:06:07)", "cannot parse"),

    Prints(Type::time_without_seconds, R"(2021-03-04 05:06)", "2021-03-04 05:06"),
    Prints(Type::time_without_seconds, R"(2021-03-04 5:06)", "2021-03-04 05:06"),
    Prints(Type::time_without_seconds, R"(2021-03-04 05:06:59:GMT)", "2021-03-04 05:06"),
    Rejects(Type::time_without_seconds, R"(2021-03-04 05:06:07)", "cannot parse"),

    Prints(Type::date, R"(2021-03-04)", "2021-03-04"),
    Prints(Type::date, R"(2021-03-04 05:06:07:UTC)", "2021-03-04"),
    // The date part in the value's own zone, not in UTC (where it is the day before).
    Prints(Type::date, R"(2021-07-04 00:30:00:BST)", "2021-07-04"),
    Prints(Type::date, R"(2021-07-04 00:30:00:GMT+1)", "2021-07-04"),
    Rejects(Type::date, R"(2021-03-04 05:06:07)", "cannot parse"),
    Rejects(Type::date, R"(2021-02-30)", "cannot parse"),
    Rejects(Type::date, R"(2021-03-04x)", "cannot parse"),

    Prints(Type::clock_time, R"(05:06:07)", "05:06:07"),
    Prints(Type::clock_time, R"(5:06:07)", "05:06:07"),
    Prints(Type::clock_time, R"(00:00:00)", "00:00:00"),
    Prints(Type::clock_time, R"(2021-03-04 05:06:07:UTC)", "05:06:07"),
    Prints(Type::clock_time, R"(2021-01-15 12:00:00:BST)", "11:00:00"),
    Rejects(Type::clock_time, R"(25:00:00)", "cannot parse"),
    Rejects(Type::clock_time, R"(05:06)", "cannot parse"),
};

TEST(ElexonTimeTypes, ReadTextTriesThePrimaryThenTheZonedLayout) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(testing::Message() << Name(c.type) << " " << c.text);
        const Observed observed = Read(c.type, c.text);
        if (c.printed.empty()) {
            ASSERT_FALSE(observed.status.ok()) << observed.value;
            EXPECT_NE(observed.status.error().text().find(c.error), std::string::npos)
                << observed.status.error().text();
            EXPECT_FALSE(observed.is_set);
            // The checks below hold for accepted texts only.
            continue;
        }
        ASSERT_TRUE(observed.status.ok()) << observed.status.error().text();
        EXPECT_TRUE(observed.is_set);
        EXPECT_EQ(observed.value, c.printed);
    }
}

// For a clock time the printed text cannot tell null from midnight, as both give 00:00:00; only
// is_set separates them.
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
        SCOPED_TRACE(Name(c.type));
        const Observed observed = Read(c.type, "null");
        EXPECT_TRUE(observed.status.ok());
        EXPECT_FALSE(observed.is_set);
        EXPECT_EQ(observed.value, c.zero_text);
    }
}

// A failed read clears the value instead of keeping the earlier one, so an object used for several
// texts cannot carry an old date on.
TEST(ElexonTimeTypes, ReadTextOverwritesAnEarlierValue) {
    ElexonDate date;
    ASSERT_TRUE(date.ReadText("2021-03-04").ok());
    ASSERT_FALSE(IsZeroInstant(date.instant()));
    EXPECT_FALSE(date.ReadText("2021-02-30").ok());
    EXPECT_TRUE(IsZeroInstant(date.instant()));
    ASSERT_TRUE(date.ReadText("2021-03-04").ok());
    EXPECT_TRUE(date.ReadText("null").ok());
    EXPECT_TRUE(IsZeroInstant(date.instant()));
}

TEST(ElexonTimeTypes, PrintedValuesReadBackWithTheSameDigitsInUtc) {
    ElexonTime time;
    ASSERT_TRUE(time.ReadText("2021-07-04 05:06:07:BST").ok());
    ElexonTime again;
    ASSERT_TRUE(again.ReadText(time.Value()).ok());
    EXPECT_EQ(again.Value(), time.Value());
    // 05:06:07 BST is 04:06:07 UTC. It prints as 05:06:07 without a zone, and that text is read
    // back as 05:06:07 UTC, one hour later. A round trip therefore keeps the digits but not the
    // instant.
    EXPECT_EQ(again.instant().seconds, time.instant().seconds + std::chrono::hours{1})
        << "the printed digits are read back as UTC";
}

// A clock time is placed on 1 January of year 0, whereas the zero instant is 1 January of year 1,
// so a midnight that was read differs from a default value.
TEST(ElexonTimeTypes, ClockTimeOfMidnightIsSet) {
    ElexonClockTime midnight;
    ASSERT_TRUE(midnight.ReadText("00:00:00").ok());
    EXPECT_FALSE(IsZeroInstant(midnight.instant()));
    EXPECT_EQ(midnight.Value(), "00:00:00");
    EXPECT_NE(midnight, ElexonClockTime{});
}

}  // namespace
}  // namespace tarnwick
