/*
 * Parses a date-time in one left-to-right pass, with a cursor that the small readers move forward
 * only when they succeed. Both public functions share the parser; the Insights form also takes a
 * blank in place of "T", a time without seconds and a text without a zone. The offset is applied
 * in whole seconds and the range checked there, before the fraction is added.
 */
#include "model/rfc3339.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "platform/quote_for_message.hpp"

namespace tarnwick {

namespace {

// Reads exactly `width` digits at `pos`, advancing it; false if any is not a digit.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t width, int& out) {
    if (pos + width > text.size()) {
        return false;
    }
    int number = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    // Cursor and output are written only after every digit has passed, so a failed read changes
    // neither.
    pos += width;
    out = number;
    return true;
}

// A mismatch leaves the cursor in place, which lets callers probe for optional parts. '\0' as
// `also` means there is no second choice.
bool Expect(std::string_view text, std::size_t& pos, char wanted, char also = '\0') {
    if (pos < text.size() && (text[pos] == wanted || (also != '\0' && text[pos] == also))) {
        ++pos;
        return true;
    }
    return false;
}

// How far a date-time text may stray from RFC 3339's own form.
enum class Forms { rfc3339, insights };

Result<std::chrono::system_clock::time_point> ParseDateTime(std::string_view text, Forms forms) {
    using namespace std::chrono;
    // Made only when needed: the message quotes the text, and most texts are good.
    auto bad = [text] {
        return Error(fmt::format("{} is not an RFC 3339 date-time", QuoteForMessage(text)));
    };
    const bool lenient = forms == Forms::insights;

    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day) ||
        !(Expect(text, pos, 'T', 't') || (lenient && Expect(text, pos, ' '))) ||
        !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, minute)) {
        return bad();
    }
    // A colon commits the text to two digits of seconds in either form. Without one,
    // "2021-03-04T05:06Z" passes only as an Insights text, with second left at 0.
    const bool has_seconds = Expect(text, pos, ':');
    if (has_seconds ? !ReadDigits(text, pos, 2, second) : !lenient) {
        return bad();
    }
    year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
    // ok() refuses days the month lacks, such as 30 February. A leap second written as 60 is
    // refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return bad();
    }

    std::int64_t fraction_nanos = 0;
    if (has_seconds && Expect(text, pos, '.')) {
        // The first digit is worth 100,000,000 ns, so ".5" gives 500,000,000. After nine digits
        // the scale has reached 0: further digits are consumed but add nothing.
        std::int64_t scale = 100'000'000;
        std::size_t digits = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            fraction_nanos += (text[pos] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0) {
            return bad();
        }
    }

    int offset_minutes = 0;
    // Must come before the test for "Z", which fails at the end of the text and would lead to an
    // error.
    if (lenient && pos == text.size()) {
        // no zone: UTC
    } else if (!Expect(text, pos, 'Z', 'z')) {
        if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
            return bad();
        }
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offset_hours = 0, offset_rest = 0;
        if (!ReadDigits(text, pos, 2, offset_hours) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, offset_rest) || offset_hours > 23 || offset_rest > 59) {
            return bad();
        }
        // Subtracted below to reach UTC: 05:06:07+01:00 has offset 60 and becomes 04:06:07.
        offset_minutes = sign * (offset_hours * 60 + offset_rest);
    }
    if (pos != text.size()) {
        return bad();
    }

    // The clock counts nanoseconds in 64 bits (about the years 1678 to 2261): check in seconds
    // first.
    seconds whole = sys_days{date}.time_since_epoch() + hours{hour} + minutes{minute} +
                    seconds{second} - minutes{offset_minutes};
    // The spare second leaves room for the fraction, which is always under one second, to be added
    // without overflow.
    constexpr auto kLimit = duration_cast<seconds>(system_clock::duration::max()) - seconds{1};
    if (whole > kLimit || whole < -kLimit) {
        return Error(fmt::format("\"{}\" is outside the range of a row stamp", text));
    }
    return system_clock::time_point{
        duration_cast<system_clock::duration>(whole) +
        duration_cast<system_clock::duration>(nanoseconds{fraction_nanos})};
}

}  // namespace

Result<std::chrono::system_clock::time_point> ParseRfc3339(std::string_view text) {
    return ParseDateTime(text, Forms::rfc3339);
}

Result<std::chrono::system_clock::time_point> ParseInsightsDateTime(std::string_view text) {
    return ParseDateTime(text, Forms::insights);
}

}  // namespace tarnwick
