/*
 * Collects a statement's parameters in one byte buffer and hands them out as the arrays libpq
 * takes. A method that adds a value calls Start, appends the wire bytes, calls End and returns the
 * object for chaining. Offsets, lengths, formats and kinds run in parallel, so index i describes
 * parameter i in each. Integers, floats and instants go in binary with a declared type, texts as
 * text with the type left open. The log text is decoded from the same bytes, since the original
 * values are not kept.
 */
#include "loading/db/sql_params.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace tarnwick {
namespace {

// These must agree with the bytes written below, because the server reads a binary value by its
// declared type.
constexpr Oid kBigintType = 20;
constexpr Oid kNumericType = 1700;
constexpr Oid kTimestamptzType = 1184;
constexpr std::size_t kShownCharacters = 200;

// Microseconds from 1970-01-01 to 2000-01-01, the server's epoch.
constexpr std::int64_t kServerEpochMicros = 946'684'800'000'000;

// The sign words of the server's binary numeric.
constexpr std::uint16_t kNumericPositive = 0x0000;
constexpr std::uint16_t kNumericNegative = 0x4000;
constexpr std::uint16_t kNumericNaN = 0xC000;
constexpr std::uint16_t kNumericPlusInfinity = 0xD000;
constexpr std::uint16_t kNumericMinusInfinity = 0xF000;

void AppendBigEndian16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
}

void AppendBigEndian64(std::string& bytes, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    char big_endian[8];
    for (int i = 7; i >= 0; --i) {
        big_endian[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    bytes.append(big_endian, sizeof big_endian);
}

std::uint16_t ReadBigEndian16(std::string_view bytes, std::size_t at) {
    // Goes through unsigned char, or a byte from 0x80 up would be sign-extended and spoil the
    // upper bits.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// bytes must hold at least eight bytes, as AppendBigEndian64 writes them.
std::int64_t ReadBigEndian64(std::string_view bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int64_t>(bits);
}

// Rounds toward minus infinity, as the base-10000 groups of a numeric are counted.
int FloorDivide(int value, int divisor) {
    // Plain division cuts toward zero and would put the first decimal in group 0; here -1 over 4
    // gives -(4 / 4) = -1. The divisor must be positive.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// A finite, non-zero double as the server's binary numeric: the digits of its shortest decimal in
// groups of four around the decimal point, and as many decimals as that decimal text shows, so
// the stored value is the one the text would give.
void AppendNumeric(std::string& bytes, double value) {
    // Room for any finite double: 17 digits, a point and an exponent such as e-308 take 23
    // characters.
    char text[32];
    auto written =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    std::string_view scientific(text, static_cast<std::size_t>(written.ptr - text));
    std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so e+04 is read from its 0 and e-05 from its
    // minus.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    std::array<char, 20> digits{};
    int count = 0;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits[static_cast<std::size_t>(count++)] = c;
        }
    }
    // Digit k stands for digits[k] times 10 to the power (exponent - k).
    const int weight = FloorDivide(exponent, 4);
    const int last = FloorDivide(exponent - count + 1, 4);
    // weight and last are the powers of 10000 of the first and last group. For 12345.678 the
    // exponent is 4 and there are 8 digits, so weight is 1, last is -1 and the groups become 1,
    // 2345 and 6780. At most 17 digits touch at most 5 groups, so 8 are enough.
    std::array<std::uint16_t, 8> groups{};
    for (int k = 0; k < count; ++k) {
        int power = exponent - k;
        int group = FloorDivide(power, 4);
        // The index stays within 0 to 3 for negative powers too: the 6 in 12345.678 has power -1
        // and group -1, hence index 3 and place 1000.
        static constexpr std::uint16_t kPlace[] = {1, 10, 100, 1000};
        groups[static_cast<std::size_t>(weight - group)] += static_cast<std::uint16_t>(
            (digits[static_cast<std::size_t>(k)] - '0') * kPlace[power - group * 4]);
    }
    const int group_count = weight - last + 1;
    // The header is four 16-bit words in fixed order: group count, weight, sign, decimals.
    // ReadNumeric reads by the same positions.
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(group_count));
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(weight)));
    AppendBigEndian16(bytes, value < 0 ? kNumericNegative : kNumericPositive);
    // 12345.678 gives 8 - 1 - 4 = 3 decimals; 1500 would give -2 and is held at 0.
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(std::max(0, count - 1 - exponent)));
    // Zero groups after the last digit are not sent, as weight already implies them: 1e20 is the
    // single group 1 with weight 5.
    for (int i = 0; i < group_count; ++i) {
        AppendBigEndian16(bytes, groups[static_cast<std::size_t>(i)]);
    }
}

// The double a binary numeric was made from.
double ReadNumeric(std::string_view bytes) {
    // bytes must hold the eight-byte header and as many groups as it counts.
    const std::uint16_t group_count = ReadBigEndian16(bytes, 0);
    const auto weight = static_cast<std::int16_t>(ReadBigEndian16(bytes, 2));
    const std::uint16_t sign = ReadBigEndian16(bytes, 4);
    if (sign == kNumericNaN) {
        return std::nan("");
    }
    if (sign == kNumericPlusInfinity || sign == kNumericMinusInfinity) {
        return sign == kNumericPlusInfinity ? HUGE_VAL : -HUGE_VAL;
    }
    // Joins the groups into one fraction and lets the exponent place the point: 1, 2345, 6780 with
    // weight 1 give 0.000123456780e8, which is 12345.678. The zero written by Float has no groups
    // and gives 0.e4, which reads as 0.
    std::string text = sign == kNumericNegative ? "-0." : "0.";
    for (std::size_t i = 0; i < group_count; ++i) {
        // Padded to four digits, since a group such as 1 would otherwise shift the digits after
        // it.
        fmt::format_to(std::back_inserter(text), "{:04}", ReadBigEndian16(bytes, 8 + 2 * i));
    }
    fmt::format_to(std::back_inserter(text), "e{}", 4 * (weight + 1));
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct LocalTime {
    std::tm fields{};
    long nanos = 0;
};

LocalTime ToLocal(SqlParams::Instant instant) {
    auto since_epoch = instant.time_since_epoch();
    // Floor rather than truncation keeps nanos between 0 and 999,999,999 for instants before 1970
    // as well.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    LocalTime local;
    local.nanos = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    localtime_r(&whole, &local.fields);
    return local;
}

std::string ReadableInstant(SqlParams::Instant instant) {
    LocalTime local = ToLocal(instant);
    const std::tm& t = local.fields;
    std::string text = fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // Cut, not rounded: 999,999 ns show no fraction, 5 ms show as .005 and 500 ms as .5.
    long millis = local.nanos / 1'000'000;
    if (millis != 0) {
        std::string fraction = fmt::format(".{:03}", millis);
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        text += fraction;
    }
    return text + "'";
}

// The end of the first `count` UTF-8 characters of text (continuation bytes do not count).
std::size_t EndOfCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A text of exactly count characters does not meet this condition and is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            return i;
        }
    }
    return text.size();
}

// Text between single quotes (inner quotes escaped when asked), cut after 200 characters.
std::string QuoteForLog(std::string_view text, bool escape) {
    std::size_t shown = EndOfCharacters(text, kShownCharacters);
    std::string quoted = "'";
    for (char c : text.substr(0, shown)) {
        if (escape && c == '\'') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '\'';
    if (shown < text.size()) {
        quoted += fmt::format("... ({} bytes)", text.size());
    }
    return quoted;
}

}  // namespace

void SqlParams::Start(Kind kind) {
    // An offset is stored instead of a pointer because later appends may move the buffer.
    offsets_.push_back(bytes_.size());
    lengths_.push_back(0);
    // 1 marks a binary value. A null gets 1 too, without effect, since its pointer is null.
    formats_.push_back(kind == Kind::text || kind == Kind::time_value ? 0 : 1);
    kinds_.push_back(kind);
}

SqlParams& SqlParams::Text(std::string_view text) {
    Start(Kind::text);
    // libpq reads a text value up to its first zero byte.
    for (std::size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0')) {
        // Each zero byte is replaced on its own: a, two zero bytes and b become a, two
        // replacements and b. The log shows the replaced text as well.
        bytes_.append(text.substr(0, nul));
        bytes_.append(kNulReplacement);
        text.remove_prefix(nul + 1);
    }
    bytes_.append(text);
    End();
    return *this;
}

SqlParams& SqlParams::Integer(std::int64_t value) {
    Start(Kind::integer);
    AppendBigEndian64(bytes_, value);
    End();
    return *this;
}

SqlParams& SqlParams::Float(double value) {
    Start(Kind::number);
    // NaN and infinity are caught first because to_chars writes them without the exponent that
    // AppendNumeric looks for.
    if (std::isnan(value)) {
        // Group count 0 and weight 0; the sign word alone tells the server which special value
        // this is.
        bytes_.append({0, 0, 0, 0});
        AppendBigEndian16(bytes_, kNumericNaN);
        bytes_.append({0, 0});
    } else if (std::isinf(value)) {
        bytes_.append({0, 0, 0, 0});
        AppendBigEndian16(bytes_, value > 0 ? kNumericPlusInfinity : kNumericMinusInfinity);
        bytes_.append({0, 0});
    } else if (value == 0) {
        bytes_.append(8, '\0');  // no groups, weight 0, positive, no decimals: 0 (also for -0)
    } else {
        AppendNumeric(bytes_, value);
    }
    End();
    return *this;
}

SqlParams& SqlParams::Timestamp(Instant value) {
    Start(Kind::instant);
    // Floored to the server's resolution, so an instant between two microseconds goes to the
    // earlier one, before 1970 too.
    auto micros = std::chrono::floor<std::chrono::microseconds>(value.time_since_epoch()).count();
    AppendBigEndian64(bytes_, micros - kServerEpochMicros);
    End();
    return *this;
}

SqlParams& SqlParams::TimeText(std::string_view text) {
    Start(Kind::time_value);
    bytes_.append(text);
    End();
    return *this;
}

SqlParams& SqlParams::Null() {
    // A null still takes a place in each list, so the parameters after it keep their numbers.
    Start(Kind::null);
    End();
    return *this;
}

void SqlParams::Reserve(std::size_t params, std::size_t bytes) {
    // Only spares reallocations: more parameters or bytes than announced can still be added.
    bytes_.reserve(bytes);
    offsets_.reserve(params);
    lengths_.reserve(params);
    formats_.reserve(params);
    kinds_.reserve(params);
}

std::vector<Oid> SqlParams::Types() const {
    std::vector<Oid> types;
    types.reserve(kinds_.size());
    for (Kind kind : kinds_) {
        switch (kind) {
            case Kind::integer:
                types.push_back(kBigintType);
                break;
            case Kind::number:
                types.push_back(kNumericType);
                break;
            case Kind::instant:
                types.push_back(kTimestamptzType);
                break;
            case Kind::text:
            case Kind::time_value:
            case Kind::null:
                // 0 lets the server infer the type from the statement, so a time value sent as
                // text can fit a date or a timestamp column.
                types.push_back(0);
                break;
        }
    }
    return types;
}

std::vector<const char*> SqlParams::Values() const {
    std::vector<const char*> values;
    values.reserve(offsets_.size());
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        // The pointers lead into bytes_ and hold only until it changes or is destroyed. An empty
        // text gets a real pointer, which keeps it apart from NULL.
        values.push_back(kinds_[i] == Kind::null ? nullptr : bytes_.data() + offsets_[i]);
    }
    return values;
}

// i must be below the number of parameters added.
std::string SqlParams::Readable(std::size_t i) const {
    std::string_view bytes = wire(i);
    switch (kinds_[i]) {
        case Kind::text:
            return QuoteForLog(bytes, true);
        case Kind::integer:
            return fmt::format("{}", ReadBigEndian64(bytes));
        case Kind::number:
            // The log rounds while the server gets the full value: 0.0000001 shows as 0.000000.
            return fmt::format("{:.6f}", ReadNumeric(bytes));
        case Kind::instant:
            // Adds back the offset that Timestamp subtracted, so the log shows the instant as
            // sent, floored to the microsecond.
            return ReadableInstant(
                Instant(std::chrono::microseconds(ReadBigEndian64(bytes) + kServerEpochMicros)));
        case Kind::time_value:
            break;
        case Kind::null:
            return "NULL";
    }
    return QuoteForLog(bytes, false);
}

}  // namespace tarnwick
