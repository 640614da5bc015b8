#include "loading/db/sql_param.hpp"

#include <fmt/format.h>

#include <ctime>

namespace tarnwick {
namespace {

struct LocalTime {
    std::tm fields{};
    long nanos = 0;
};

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

// "+01:00" style offset east of UTC.
std::string Offset(long gmtoff) {
    char sign = gmtoff < 0 ? '-' : '+';
    long magnitude = gmtoff < 0 ? -gmtoff : gmtoff;
    std::string offset =
        fmt::format("{}{:02}:{:02}", sign, magnitude / 3600, magnitude % 3600 / 60);
    if (magnitude % 60 != 0) {
        offset += fmt::format(":{:02}", magnitude % 60);
    }
    return offset;
}

std::string QuoteForLog(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

SqlParam SqlParam::Text(std::string text) {
    return SqlParam(std::move(text), Quoted{});
}

SqlParam SqlParam::Integer(std::int64_t value) {
    return SqlParam(fmt::format("{}", value), Plain{});
}

SqlParam SqlParam::Float(double value) {
    return SqlParam(fmt::format("{}", value), value);
}

SqlParam SqlParam::Timestamp(Instant value) {
    LocalTime local = ToLocal(value);
    std::string wire = DateAndClock(local.fields);
    wire += fmt::format(".{:06}", local.nanos / 1000);  // the server keeps microseconds
    wire += Offset(local.fields.tm_gmtoff);
    return SqlParam(std::move(wire), value);
}

SqlParam SqlParam::TimeText(std::string text) {
    return SqlParam(std::move(text), TimeValue{});
}

std::string SqlParam::Readable() const {
    struct Render {
        const std::string& wire;
        std::string operator()(Quoted) const { return QuoteForLog(wire); }
        std::string operator()(Plain) const { return wire; }
        std::string operator()(TimeValue) const { return "'" + wire + "'"; }
        std::string operator()(double value) const { return fmt::format("{:.6f}", value); }
        std::string operator()(Instant value) const {
            LocalTime local = ToLocal(value);
            std::string text = "'" + DateAndClock(local.fields);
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
    };
    return std::visit(Render{wire_}, shown_);
}

}  // namespace tarnwick
