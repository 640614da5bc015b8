/*
 * Turns C++ values into the bytes, lengths, formats and type numbers that libpq takes for a
 * statement, and turns the bytes back into text for the log. Each SqlParams method runs Start,
 * appends its bytes and runs End, so a value becomes one stretch of a shared buffer and one entry
 * in each of four parallel vectors. SqlArray gathers a column's elements, each behind its length,
 * and SqlParams::Array copies them in behind a header. Readable decodes the wire bytes alone, so
 * the log shows what is sent; a change to an Append helper therefore needs the same change in its
 * Read counterpart.
 */
#include "loading/sql_params.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace tarnwick {
namespace {

// The server's own numbers for its types. Types() announces them and an array's header carries
// that of its elements, so each must agree with the binary form the Append helpers write.
constexpr Oid kBigintType = 20;
constexpr Oid kNumericType = 1700;
constexpr Oid kTimestamptzType = 1184;
constexpr Oid kTextType = 25;
constexpr Oid kTextArrayType = 1009;
constexpr Oid kBigintArrayType = 1016;
constexpr Oid kNumericArrayType = 1231;
constexpr Oid kTimestamptzArrayType = 1185;
// How many characters of an array's elements its readable form shows.
constexpr std::size_t kShownArrayCharacters = 200;
constexpr std::size_t kShownCharacters = 200;

// Microseconds from 1970-01-01 to 2000-01-01, the server's epoch.
constexpr std::int64_t kServerEpochMicros = 946'684'800'000'000;

// The sign words of the server's binary numeric.
constexpr std::uint16_t kNumericPositive = 0x0000;
constexpr std::uint16_t kNumericNegative = 0x4000;
// These three take the place of the sign and have no digit groups after them, so ReadNumeric must
// test for them before it builds a decimal, which would come out as 0.
constexpr std::uint16_t kNumericNaN = 0xC000;
constexpr std::uint16_t kNumericPlusInfinity = 0xD000;
constexpr std::uint16_t kNumericMinusInfinity = 0xF000;

void AppendBigEndian16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
}

void AppendBigEndian32(std::string& bytes, std::int32_t value) {
    // As unsigned bits a negative value goes out in two's complement: -1, the length of a NULL
    // element, becomes FF FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    const char big_endian[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                                static_cast<char>(bits >> 8), static_cast<char>(bits)};
    bytes.append(big_endian, sizeof big_endian);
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
    // A plain char may be signed. Without the casts the low byte of 5000 (0x1388) would widen to a
    // negative int and its set bits would overwrite the high byte.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

std::int32_t ReadBigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return static_cast<std::int32_t>(bits);
}

std::int64_t ReadBigEndian64(std::string_view bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int64_t>(bits);
}

// Rounds toward minus infinity, as the base-10000 groups of a numeric are counted.
int FloorDivide(int value, int divisor) {
    // Plain division rounds toward zero and would put the first decimal in the group of the units:
    // -1 / 4 is 0, while this gives -((1 + 3) / 4) = -1. The divisor must be positive.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// A finite, non-zero double as the server's binary numeric: the digits of its shortest decimal in
// groups of four around the decimal point, and as many decimals as that decimal text shows, so
// the stored value is the one the text would give.
void AppendNumeric(std::string& bytes, double value) {
    // The shortest form of a double has at most 17 digits, so it fits here and in `digits`; 1234.5
    // becomes "1.2345e+03". The minus sign is left out and goes into the sign word instead.
    char text[32];
    auto written =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    std::string_view scientific(text, static_cast<std::size_t>(written.ptr - text));
    std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so "e+03" is read from its first digit and
    // "e-04" from the minus.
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
    // weight and last number the first and last group that hold a digit, group 0 being the units
    // to the thousands. For 1234.5 the exponent is 3 and count is 5, so weight is 0 and last is
    // -1. Seventeen digits touch at most five groups, within the eight there are.
    const int last = FloorDivide(exponent - count + 1, 4);
    std::array<std::uint16_t, 8> groups{};
    for (int k = 0; k < count; ++k) {
        int power = exponent - k;
        int group = FloorDivide(power, 4);
        static constexpr std::uint16_t kPlace[] = {1, 10, 100, 1000};
        // In 1234.5 the first four digits have the powers 3 to 0 and add up to 1234 in group 0.
        // The 5 has power -1, so its place is -1 + 4 = 3 and it gives 5000 in group -1.
        groups[static_cast<std::size_t>(weight - group)] += static_cast<std::uint16_t>(
            (digits[static_cast<std::size_t>(k)] - '0') * kPlace[power - group * 4]);
    }
    // Zeros after the last digit take no group: 100000 is the single group 10 with weight 1.
    const int group_count = weight - last + 1;
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(group_count));
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(weight)));
    AppendBigEndian16(bytes, value < 0 ? kNumericNegative : kNumericPositive);
    // Decimals of the plain notation: 1234.5 gives 5 - 1 - 3 = 1, while 100000 would give -5 and
    // is held at 0.
    AppendBigEndian16(bytes, static_cast<std::uint16_t>(std::max(0, count - 1 - exponent)));
    for (int i = 0; i < group_count; ++i) {
        AppendBigEndian16(bytes, groups[static_cast<std::size_t>(i)]);
    }
}

// The double a binary numeric was made from.
double ReadNumeric(std::string_view bytes) {
    // The header is four words, group count, weight, sign and decimals, and the groups start at
    // byte 8. The decimals at byte 6 are passed over because they do not change the value.
    const std::uint16_t group_count = ReadBigEndian16(bytes, 0);
    const auto weight = static_cast<std::int16_t>(ReadBigEndian16(bytes, 2));
    const std::uint16_t sign = ReadBigEndian16(bytes, 4);
    if (sign == kNumericNaN) {
        return std::nan("");
    }
    if (sign == kNumericPlusInfinity || sign == kNumericMinusInfinity) {
        return sign == kNumericPlusInfinity ? HUGE_VAL : -HUGE_VAL;
    }
    // The groups all go behind the point, four digits each with leading zeros, and the exponent
    // moves the point back: 1234 and 5000 with weight 0 give "0.12345000e4", which is 1234.5.
    std::string text = sign == kNumericNegative ? "-0." : "0.";
    for (std::size_t i = 0; i < group_count; ++i) {
        fmt::format_to(std::back_inserter(text), "{:04}", ReadBigEndian16(bytes, 8 + 2 * i));
    }
    fmt::format_to(std::back_inserter(text), "e{}", 4 * (weight + 1));
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The bytes of a text as sent: libpq reads a text parameter up to its first zero byte, and the
// server's text holds none, so each NUL character becomes kNulReplacement.
void AppendText(std::string& bytes, std::string_view text) {
    // The text is cut behind each NUL, so the next search starts at its new beginning. One NUL
    // becomes three bytes, so the value sent can be longer than the one passed.
    for (std::size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0')) {
        bytes.append(text.substr(0, nul));
        bytes.append(SqlParams::kNulReplacement);
        text.remove_prefix(nul + 1);
    }
    bytes.append(text);
}

void AppendFloat(std::string& bytes, double value) {
    if (std::isnan(value)) {
        // Group count and weight are zero, the sign word carries the value, and the two zero bytes
        // after it are the decimals: the eight-byte header is complete without a group.
        bytes.append({0, 0, 0, 0});
        AppendBigEndian16(bytes, kNumericNaN);
        bytes.append({0, 0});
    } else if (std::isinf(value)) {
        bytes.append({0, 0, 0, 0});
        AppendBigEndian16(bytes, value > 0 ? kNumericPlusInfinity : kNumericMinusInfinity);
        bytes.append({0, 0});
    } else if (value == 0) {
        bytes.append(8, '\0');  // no groups, weight 0, positive, no decimals: 0 (also for -0)
    } else {
        AppendNumeric(bytes, value);
    }
}

void AppendTimestamp(std::string& bytes, SqlParams::Instant value) {
    // floor also takes times before 1970 down to the earlier microsecond, where a cast would move
    // them up toward 1970. The start of 1970 itself goes out as -946684800000000.
    auto micros = std::chrono::floor<std::chrono::microseconds>(value.time_since_epoch()).count();
    AppendBigEndian64(bytes, micros - kServerEpochMicros);
}

struct LocalTime {
    std::tm fields{};
    // What remains beyond the whole second, from 0 to 999,999,999. It is never negative because
    // ToLocal floors the seconds: half a second before 1970 is second -1 and 500,000,000
    // nanoseconds.
    long nanos = 0;
};

LocalTime ToLocal(SqlParams::Instant instant) {
    auto since_epoch = instant.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    LocalTime local;
    local.nanos = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    // localtime_r fills the struct it is given, so threads that log at the same time do not share
    // localtime's static one.
    localtime_r(&whole, &local.fields);
    return local;
}

std::string ReadableInstant(SqlParams::Instant instant) {
    LocalTime local = ToLocal(instant);
    const std::tm& t = local.fields;
    std::string text = fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // Cut, not rounded: 1,999,999 nanoseconds show as .001. Half a second is first .500 and then
    // .5; without the test for zero a whole second would end in a bare point.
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
        // `seen` grows only at a byte that begins a character, as && stops at a continuation byte.
        // The return falls on the first byte of the character after the last one wanted, so a cut
        // never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            return i;
        }
    }
    return text.size();
}

// Text between single quotes (inner quotes escaped when asked), cut after 200 characters.
std::string QuoteForLog(std::string_view text, bool escape) {
    // The cut is found before escaping, so added backslashes do not count toward the limit. With
    // escape on, it's becomes 'it\'s'.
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

Oid ElementType(SqlArray::Element element) {
    switch (element) {
        case SqlArray::Element::text:
            return kTextType;
        case SqlArray::Element::bigint:
            return kBigintType;
        case SqlArray::Element::numeric:
            return kNumericType;
        case SqlArray::Element::timestamptz:
            return kTimestamptzType;
    }
    return kTextType;
}

// A new element type needs a case here, in ElementType and in ReadableElement; without one here it
// would be announced as a text array.
Oid ArrayTypeOf(Oid element) {
    switch (element) {
        case kBigintType:
            return kBigintArrayType;
        case kNumericType:
            return kNumericArrayType;
        case kTimestamptzType:
            return kTimestamptzArrayType;
        default:
            return kTextArrayType;
    }
}

std::string ReadableElement(Oid element, std::string_view bytes) {
    switch (element) {
        case kBigintType:
            return fmt::format("{}", ReadBigEndian64(bytes));
        case kNumericType:
            return fmt::format("{:.6f}", ReadNumeric(bytes));
        case kTimestamptzType:
            return ReadableInstant(SqlParams::Instant(
                std::chrono::microseconds(ReadBigEndian64(bytes) + kServerEpochMicros)));
        default:
            return QuoteForLog(bytes, true);
    }
}

// ARRAY[...] with the elements of a binary array, as far as the first 200 characters of them
// go, then "..." and the number of elements.
std::string ReadableArray(std::string_view bytes) {
    // The header holds dimensions, NULL flag and element type, four bytes each, and then count and
    // lower bound only when there are elements. An empty array ends at byte 12, so no count may be
    // read from it.
    const std::int32_t dimensions = ReadBigEndian32(bytes, 0);
    const auto element = static_cast<Oid>(ReadBigEndian32(bytes, 8));
    const std::int32_t count = dimensions == 0 ? 0 : ReadBigEndian32(bytes, 12);
    std::string shown;
    std::size_t at = dimensions == 0 ? 12 : 20;
    for (std::int32_t i = 0; i < count; ++i) {
        // Tested before each element against the bytes gathered so far, so the element that passes
        // the limit is still shown and the next one gives way to "...".
        if (shown.size() > kShownArrayCharacters) {
            return fmt::format("ARRAY[{},...] ({} values)", shown, count);
        }
        const std::int32_t length = ReadBigEndian32(bytes, at);
        at += 4;
        if (i != 0) {
            shown += ',';
        }
        // A NULL has no bytes after its length, so `at` has already moved far enough.
        if (length < 0) {
            shown += "NULL";
            continue;
        }
        shown += ReadableElement(element, bytes.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return fmt::format("ARRAY[{}]", shown);
}

}  // namespace

std::string_view ArrayElementName(SqlArray::Element element) {
    switch (element) {
        case SqlArray::Element::text:
            return "text";
        case SqlArray::Element::bigint:
            return "bigint";
        case SqlArray::Element::numeric:
            return "numeric";
        case SqlArray::Element::timestamptz:
            return "timestamptz";
    }
    return "text";
}

std::size_t SqlArray::Start() {
    ++count_;
    // A position and not a pointer, because appending the element may move the buffer. End must
    // get this same position back.
    const std::size_t start = elements_.size();
    elements_.append(4, '\0');
    return start;
}

void SqlArray::End(std::size_t start) {
    // The length leaves out its own four bytes: an element started at 10 and ending at 17 has 17 -
    // 10 - 4 = 3 bytes.
    const auto length = static_cast<std::uint32_t>(elements_.size() - start - 4);
    elements_[start] = static_cast<char>(length >> 24);
    elements_[start + 1] = static_cast<char>(length >> 16);
    elements_[start + 2] = static_cast<char>(length >> 8);
    elements_[start + 3] = static_cast<char>(length);
}

SqlArray& SqlArray::Text(std::string_view text) {
    const std::size_t start = Start();
    AppendText(elements_, text);
    End(start);
    return *this;
}

SqlArray& SqlArray::Integer(std::int64_t value) {
    // The length is known to be 8 beforehand, so Start and End are not needed and the element is
    // counted here.
    ++count_;
    AppendBigEndian32(elements_, 8);
    AppendBigEndian64(elements_, value);
    return *this;
}

SqlArray& SqlArray::Float(double value) {
    const std::size_t start = Start();
    AppendFloat(elements_, value);
    End(start);
    return *this;
}

SqlArray& SqlArray::Timestamp(Instant value) {
    ++count_;
    AppendBigEndian32(elements_, 8);
    AppendTimestamp(elements_, value);
    return *this;
}

SqlArray& SqlArray::Null() {
    ++count_;
    has_null_ = true;
    AppendBigEndian32(elements_, -1);
    return *this;
}

void SqlParams::Start(Kind kind) {
    // Taken before a byte is appended, so it marks where the value begins. The four vectors grow
    // together here, which keeps index i on the same parameter in each. Format 0 is text and 1 is
    // binary; the length stays 0 until End sets it.
    offsets_.push_back(bytes_.size());
    lengths_.push_back(0);
    formats_.push_back(kind == Kind::text || kind == Kind::time_value ? 0 : 1);
    kinds_.push_back(kind);
}

SqlParams& SqlParams::Text(std::string_view text) {
    Start(Kind::text);
    AppendText(bytes_, text);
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
    AppendFloat(bytes_, value);
    End();
    return *this;
}

SqlParams& SqlParams::Timestamp(Instant value) {
    Start(Kind::instant);
    AppendTimestamp(bytes_, value);
    End();
    return *this;
}

SqlParams& SqlParams::TimeText(std::string_view text) {
    Start(Kind::time_value);
    // Appended as it stands, without the NUL replacement of Text, so the caller's text must hold
    // no zero byte: libpq would end the value there.
    bytes_.append(text);
    End();
    return *this;
}

SqlParams& SqlParams::Array(const SqlArray& array) {
    Start(Kind::array);
    // One dimension from 1 to the count; an empty array has none.
    AppendBigEndian32(bytes_, array.count_ == 0 ? 0 : 1);
    AppendBigEndian32(bytes_, array.has_null_ ? 1 : 0);
    // Byte 8 of the value, where Types and ReadableArray look up the element type again.
    AppendBigEndian32(bytes_, static_cast<std::int32_t>(ElementType(array.element_)));
    if (array.count_ != 0) {
        AppendBigEndian32(bytes_, static_cast<std::int32_t>(array.count_));
        AppendBigEndian32(bytes_, 1);
    }
    // A copy, so the SqlArray can be filled further or dropped without changing this parameter.
    bytes_.append(array.elements_);
    End();
    return *this;
}

SqlParams& SqlParams::Null() {
    // Even NULL takes an offset and a closing zero byte, so the vectors stay in step; Values goes
    // by the kind to pass a null pointer.
    Start(Kind::null);
    End();
    return *this;
}

void SqlParams::Reserve(std::size_t params, std::size_t bytes) {
    // To avoid regrowth, `bytes` has to include the zero byte that End adds to each value.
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
            case Kind::array:
                // The kind says only that it is an array, so the element type is read from its
                // header. types.size() is the index of this parameter because each kind pushes
                // exactly one type.
                types.push_back(
                    ArrayTypeOf(static_cast<Oid>(ReadBigEndian32(wire(types.size()), 8))));
                break;
            case Kind::text:
            case Kind::time_value:
            case Kind::null:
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
        // An empty text gets the address of its closing zero byte and so stays distinct from NULL.
        // The addresses are worked out only here because bytes_ may move while parameters are
        // added.
        values.push_back(kinds_[i] == Kind::null ? nullptr : bytes_.data() + offsets_[i]);
    }
    return values;
}

std::string SqlParams::Readable(std::size_t i) const {
    std::string_view bytes = wire(i);
    switch (kinds_[i]) {
        case Kind::text:
            return QuoteForLog(bytes, true);
        case Kind::integer:
            return fmt::format("{}", ReadBigEndian64(bytes));
        case Kind::number:
            return fmt::format("{:.6f}", ReadNumeric(bytes));
        case Kind::instant:
            return ReadableInstant(
                Instant(std::chrono::microseconds(ReadBigEndian64(bytes) + kServerEpochMicros)));
        case Kind::array:
            return ReadableArray(bytes);
        // Leaves the switch for the quoting without escapes at the end.
        case Kind::time_value:
            break;
        case Kind::null:
            return "NULL";
    }
    return QuoteForLog(bytes, false);
}

}  // namespace tarnwick
