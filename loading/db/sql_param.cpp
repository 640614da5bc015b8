/*
 * Turns one value into the bytes for the server and into the text for the log. A factory method
 * fixes the wire bytes at once, together with a tag for the display form, and Readable later
 * switches on that tag. Texts and integers are shown from the wire bytes, while a float or an
 * instant is also kept as a value and formatted from that.
 */
#include "loading/db/sql_param.hpp"

#include <fmt/format.h>

#include <ctime>

namespace tarnwick {
namespace {

constexpr unsigned kTimestamptzType = 1184;
constexpr std::size_t kShownCharacters = 200;

// Microseconds from 1970-01-01 to 2000-01-01, the server's epoch.
constexpr std::int64_t kServerEpochMicros = 946'684'800'000'000;

struct LocalTime {
    std::tm fields{};
    long nanos = 0;
};

// Floors to whole seconds so that nanos is not negative before 1970: -0.25 s becomes second -1 and
// 750,000,000 ns. The fields are in the process's time zone.
LocalTime ToLocal(SqlParam::Instant instant) {
    auto since_epoch = instant.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    LocalTime local;
    local.nanos = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    localtime_r(&whole, &local.fields);
    return local;
}

std::string DateAndClock(const std::tm& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// The end of the first `count` UTF-8 characters of text (continuation bytes do not count).
std::size_t EndOfCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // seen rises only at the first byte of a character, so the cut falls between characters:
        // with count 2, "éab" ends at byte 3, where b starts.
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
    // The size given is that of the whole text in bytes, not of the part left out.
    if (shown < text.size()) {
        quoted += fmt::format("... ({} bytes)", text.size());
    }
    return quoted;
}

std::string BigEndian(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    std::string bytes(8, '\0');
    // Fills from the last byte backwards, so 258 gives six zero bytes, then 1 and 2.
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

}  // namespace

SqlParam SqlParam::Text(std::string text) {
    return SqlParam(std::move(text), Shown::quoted);
}

SqlParam SqlParam::Integer(std::int64_t value) {
    return SqlParam(fmt::format("{}", value), Shown::plain);
}

SqlParam SqlParam::Float(double value) {
    SqlParam param(fmt::format("{}", value), Shown::number);
    // Kept because the log shows six fixed decimals, which the wire text does not have.
    param.number_ = value;
    return param;
}

SqlParam SqlParam::Timestamp(Instant value) {
    // Counted from 2000 below: one second after that midnight UTC becomes 1,000,000, and earlier
    // instants are negative.
    auto micros = std::chrono::floor<std::chrono::microseconds>(value.time_since_epoch()).count();
    SqlParam param(BigEndian(micros - kServerEpochMicros), Shown::instant);
    param.instant_ = value;
    return param;
}

SqlParam SqlParam::TimeText(std::string text) {
    return SqlParam(std::move(text), Shown::time_value);
}

unsigned SqlParam::type() const {
    return shown_ == Shown::instant ? kTimestamptzType : 0;
}

std::string SqlParam::Readable() const {
    switch (shown_) {
        case Shown::quoted:
            return QuoteForLog(wire_, true);
        case Shown::plain:
            return wire_;
        case Shown::time_value:
            return QuoteForLog(wire_, false);
        case Shown::number:
            return fmt::format("{:.6f}", number_);
        case Shown::instant:
            break;
    }
    LocalTime local = ToLocal(instant_);
    std::string text = "'" + DateAndClock(local.fields);
    long millis = local.nanos / 1'000'000;
    if (millis != 0) {
        std::string fraction = fmt::format(".{:03}", millis);
        // Drops zeros at the end, so 120 ms shows as .12. The loop stops before the point because
        // millis is not zero.
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        text += fraction;
    }
    return text + "'";
}

}  // namespace tarnwick
