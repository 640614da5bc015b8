/*
 * Reads a quoted number into a field value by the member's kind. ReadQuotedNumber settles "null",
 * empty text and the first character, then hands over to ReadFloat or ReadInteger, which rely on
 * the text not being empty. Both parse with std::from_chars, which ignores the locale, and assign
 * the value only after their last check, so a failure leaves it as it was.
 */
#include "model/quoted_number.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include <fmt/format.h>

namespace tarnwick {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

Error NotANumber(std::string_view text, ValueKind kind) {
    return Error(fmt::format("\"{}\" is not {}", text, DescribeKind(kind)));
}

// Whether a decimal text whose value does not fit its type is below 1 in magnitude, that is,
// whether it underflowed rather than overflowed. The text is known to be well formed.
bool MagnitudeBelowOne(std::string_view text) {
    std::size_t i = text.front() == '-' ? 1 : 0;
    std::int64_t leading_power = 0;  // power of ten of the first significant digit
    bool found = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Each digit after the first significant one raises the power: "1234" ends at 3, and "007"
        // at 0.
        if (found) {
            ++leading_power;
        } else if (text[i] != '0') {
            found = true;
        }
    }
    // Looks into the fraction only when the whole part was all zeros. In "0.005" the first
    // significant digit is the third after the point, so the power is -3.
    if (!found && i < text.size() && text[i] == '.') {
        leading_power = 0;
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            --leading_power;
            if (text[i] != '0') {
                found = true;
                break;
            }
        }
    }
    std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) {
        return leading_power < 0;
    }
    std::string_view exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent.front() == '-';
    // The sign is taken off by hand because std::from_chars does not accept a plus sign.
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
        exponent.remove_prefix(1);
    }
    std::int64_t power = 0;
    auto [end, ec] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        return negative;  // an exponent beyond 64 bits decides alone
    }
    if (negative) {
        power = -power;
    }
    // The exponent shifts the first digit's power: "12e400" gives 1 + 400, an overflow, while
    // "0.001e-400" gives -3 - 400, an underflow.
    return leading_power + power < 0;
}

template <class Float>
Status ReadFloat(ValueKind kind, std::string_view text, FieldValue& value) {
    // After an optional minus sign a digit must follow: this refuses ".5", "-inf" and "-nan".
    std::size_t first_digit = text.front() == '-' ? 1 : 0;
    if (first_digit >= text.size() || !IsDigit(text[first_digit])) {
        return NotANumber(text, kind);
    }
    Float number{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Refuses trailing characters, as in "1.5x". This comes before the range check because
    // std::from_chars sets the end of the matched text even when the value is out of range, so
    // MagnitudeBelowOne sees only well-formed text.
    if (end != text.data() + text.size()) {
        return NotANumber(text, kind);
    }
    if (ec == std::errc::result_out_of_range) {
        if (!MagnitudeBelowOne(text)) {
            return Error(fmt::format("\"{}\" is out of range for {}", text, DescribeKind(kind)));
        }
        // std::from_chars leaves the number untouched when out of range, so the zero is set here.
        // It keeps the sign: "-1e-400" becomes -0.0.
        number = text.front() == '-' ? -Float{0} : Float{0};
    } else if (ec != std::errc{}) {
        return NotANumber(text, kind);
    }
    value = number;
    return kOk;
}

Status ReadInteger(ValueKind kind, std::int64_t lowest, std::int64_t highest, std::string_view text,
                   FieldValue& value) {
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    bool whole_text = end == text.data() + text.size();
    // For "1.5" the integer parse succeeds but stops at the point. The text is then parsed again
    // as a double, only to choose the message: "1.5" and "1e3" are not whole numbers, while "12x"
    // is no number at all.
    if (ec == std::errc::invalid_argument || (ec == std::errc{} && !whole_text)) {
        double as_float = 0;
        auto [float_end, float_ec] =
            std::from_chars(text.data(), text.data() + text.size(), as_float);
        if (float_end == text.data() + text.size() && float_ec != std::errc::invalid_argument) {
            return Error(fmt::format("\"{}\" is not a whole number, as {} must be", text,
                                     DescribeKind(kind)));
        }
        return NotANumber(text, kind);
    }
    bool negative_text = text.front() == '-';
    // The sign test is for "-0", which parses to 0 and would pass the range of an unsigned kind.
    // For uint8, "300" fails against 255.
    if (ec == std::errc::result_out_of_range || number < lowest || number > highest ||
        (lowest == 0 && negative_text)) {
        return Error(fmt::format("\"{}\" is out of range for {} ({} to {})", text,
                                 DescribeKind(kind), lowest, highest));
    }
    // Assigned as a 64-bit integer whatever the kind; the kind only sets the bounds.
    value = number;
    return kOk;
}

}  // namespace

Status ReadQuotedNumber(ValueKind kind, std::string_view text, FieldValue& value) {
    // Must come before the first-character check, which would refuse the "n".
    if (text == "null") {
        return kOk;
    }
    if (text.empty()) {
        return Error(fmt::format("empty text is not {}", DescribeKind(kind)));
    }
    // Stops words that std::from_chars would read as floats, such as "inf" and "nan".
    if (text.front() != '-' && !IsDigit(text.front())) {
        return NotANumber(text, kind);
    }
    switch (kind) {
        case ValueKind::float64:
            return ReadFloat<double>(kind, text, value);
        case ValueKind::float32:
            return ReadFloat<float>(kind, text, value);
        case ValueKind::int8:
            return ReadInteger(kind, std::numeric_limits<std::int8_t>::min(),
                               std::numeric_limits<std::int8_t>::max(), text, value);
        case ValueKind::uint8:
            return ReadInteger(kind, 0, std::numeric_limits<std::uint8_t>::max(), text, value);
        case ValueKind::int16:
            return ReadInteger(kind, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max(), text, value);
        case ValueKind::int64:
            return ReadInteger(kind, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), text, value);
        default:
            return Error(fmt::format("{} is not read from a quoted number", DescribeKind(kind)));
    }
}

}  // namespace tarnwick
