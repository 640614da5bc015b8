/*
 * Pins down which texts ReadQuotedNumber takes for each numeric kind and what it then stores. The
 * checks pass in a value to be filled, usually the zero of its kind, and read it back, mostly
 * through Held, which turns a stored double, float or signed 64-bit integer into a double. A
 * refused text and the text "null" must both leave the value as it was; they differ in that "null"
 * counts as success.
 */
#include "model/quoted_number.hpp"

#include <cstdint>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// One text read into one kind: the value it gives, or that it is refused.
struct NumberCase {
    ValueKind kind;
    std::string_view text;
    bool accepted;
    // Left out in the refused cases, where it is not read.
    double expected = 0;  // compared in the kind's own type
};

double Held(const FieldValue& value) {
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    if (const auto* f = std::get_if<float>(&value)) {
        return static_cast<double>(*f);
    }
    // The integer kinds tested here, uint8 included, are held as std::int64_t; std::get throws if
    // the value holds another type, which fails the test.
    return static_cast<double>(std::get<std::int64_t>(value));
}

TEST(ReadQuotedNumber, AcceptsAndRefusesByKind) {
    using enum ValueKind;
    // Integer cases probe the limits, such as 127 and 128 for int8. An integer kind refuses "1.0"
    // and "1e3" even though their values are whole. The lowest int64 is a power of two in size, so
    // the double in the table holds it exactly.
    const NumberCase cases[] = {
        {float64, "12.50", true, 12.5},
        {float64, "1e3", true, 1000},
        {float64, "1E+3", true, 1000},
        {float64, "-0.25", true, -0.25},
        {float64, "007", true, 7},
        {float64, "1.", true, 1},
        {float64, "1e-400", true, 0},  // too small to represent: zero, as the nearest value
        {float64, "1e400", false},
        {float64, "", false},
        {float64, "+1", false},
        {float64, " 1", false},
        {float64, "1 ", false},
        {float64, "1,000", false},
        {float64, "1 000", false},
        {float64, ".5", false},
        {float64, "-", false},
        {float64, "-inf", false},
        {float64, "-nan", false},
        {float64, "0x10", false},
        {float64, "1e", false},
        {float64, "abc", false},
        {float64, "NULL", false},

        {float32, "0.1", true, static_cast<double>(0.1f)},
        {float32, "123.45", true, 123.44999694824219},
        {float32, "3.4028235e38", true, static_cast<double>(3.4028235e38f)},
        {float32, "3.5e38", false},
        {float32, "1e-50", true, 0},

        {int8, "127", true, 127},
        {int8, "-128", true, -128},
        {int8, "128", false},
        {int8, "-129", false},
        {int8, "1.5", false},
        {int8, "1e3", false},

        {uint8, "0", true, 0},
        {uint8, "50", true, 50},
        {uint8, "255", true, 255},
        {uint8, "256", false},
        {uint8, "300", false},
        {uint8, "-1", false},
        {uint8, "1.5", false},

        {int16, "-1", true, -1},
        {int16, "32767", true, 32767},
        {int16, "32768", false},
        {int16, "-32769", false},
        {int16, "1.0", false},

        {int64, "12345", true, 12345},
        {int64, "-9223372036854775808", true, -9223372036854775808.0},
        {int64, "9223372036854775808", false},
        {int64, "1e3", false},
        {int64, "", false},
        {int64, "23:30", false},
    };
    for (const NumberCase& c : cases) {
        // A fresh zero for each case, so that the check after a refusal can expect 0 and no
        // earlier result carries over.
        FieldValue value = ZeroValue(c.kind);
        Status status = ReadQuotedNumber(c.kind, c.text, value);
        if (c.accepted) {
            ASSERT_TRUE(status.ok())
                << DescribeKind(c.kind) << " \"" << c.text << "\": " << status.error().text();
            // Equality is exact: a float widens to double without loss, so "123.45" as float32
            // must give 123.44999694824219, not 123.45.
            EXPECT_EQ(Held(value), c.expected) << DescribeKind(c.kind) << " \"" << c.text << "\"";
        } else {
            EXPECT_FALSE(status.ok())
                << DescribeKind(c.kind) << " \"" << c.text << "\" was accepted";
            EXPECT_EQ(Held(value), 0) << "a refused text changed the value";
        }
    }
}

TEST(ReadQuotedNumber, ThirtyTwoBitFloatHoldsTheNearestSinglePrecisionValue) {
    FieldValue value = ZeroValue(ValueKind::float32);
    ASSERT_TRUE(ReadQuotedNumber(ValueKind::float32, "0.1", value).ok());
    ASSERT_TRUE(std::holds_alternative<float>(value));
    EXPECT_EQ(std::get<float>(value), 0.1f);
    // Widened, 0.1f is about 0.10000000149, so the stored value must really have been rounded to
    // single precision.
    EXPECT_NE(static_cast<double>(std::get<float>(value)), 0.1);
}

TEST(ReadQuotedNumber, TheTextNullLeavesTheValueAsItIs) {
    for (ValueKind kind : {ValueKind::float64, ValueKind::float32, ValueKind::int8,
                           ValueKind::uint8, ValueKind::int16, ValueKind::int64}) {
        FieldValue value = ZeroValue(kind);
        EXPECT_TRUE(ReadQuotedNumber(kind, "null", value).ok()) << DescribeKind(kind);
        EXPECT_EQ(Held(value), 0);
    }
    // Zero would look the same whether kept or reset, so a value of 5 shows that "null" does not
    // clear it.
    FieldValue set = 5.0;
    EXPECT_TRUE(ReadQuotedNumber(ValueKind::float64, "null", set).ok());
    EXPECT_EQ(std::get<double>(set), 5.0);
}

TEST(ReadQuotedNumber, ErrorNamesTheTextAndTheKind) {
    FieldValue value = ZeroValue(ValueKind::uint8);
    Status status = ReadQuotedNumber(ValueKind::uint8, "300", value);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().text().find("\"300\""), std::string::npos) << status.error().text();
    EXPECT_NE(status.error().text().find("8-bit unsigned integer"), std::string::npos)
        << status.error().text();
}

}  // namespace
}  // namespace tarnwick
