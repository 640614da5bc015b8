/*
 * Turns a TZif file or a bare POSIX rule into a ZoneRules that can give the offset and
 * abbreviation at an instant. FromTzif walks the file front to back with Bytes, so its reads must
 * stay in file order, and passes the footer to ParsePosixRule; FromPosixRule uses that parser
 * alone. The parser's Take functions share one view, each removing what it understood from the
 * front. At then searches the stored transitions or, from the last one on, works out the year's
 * two changes through ReadRule.
 */
#include "platform/tz/zone_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tarnwick {
namespace {

// Reads big-endian integers from the front of a byte range.
class Bytes {
  public:
    explicit Bytes(std::string_view bytes) : rest_(bytes) {}

    bool Has(std::size_t count) const { return rest_.size() >= count; }
    // Returns fewer than `count` bytes when the range runs out, so callers that need them all ask
    // Has() first. The std::min is needed because remove_prefix past the end is undefined.
    std::string_view Take(std::size_t count) {
        std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(std::min(count, rest_.size()));
        return taken;
    }
    std::int64_t Signed(std::size_t width) {
        std::uint64_t value = 0;
        for (unsigned char c : Take(width)) {
            value = value << 8 | c;
        }
        // Extends the sign bit of a value narrower than 64 bits: the four bytes FF FF B9 B0 become
        // -18000 and not 4294949296. The width test also keeps the shift below 64, which would be
        // undefined.
        if (width < 8 && (value >> (width * 8 - 1)) != 0) {
            value |= ~std::uint64_t{0} << (width * 8);
        }
        return static_cast<std::int64_t>(value);
    }
    std::uint64_t Unsigned(std::size_t width) {
        std::uint64_t value = 0;
        for (unsigned char c : Take(width)) {
            value = value << 8 | c;
        }
        return value;
    }
    std::string_view Rest() const { return rest_; }

  private:
    std::string_view rest_;
};

struct Counts {
    std::uint64_t isut, isstd, leap, time, type, chars;
};

std::optional<Counts> ReadHeader(Bytes& in) {
    // 44 bytes are the 4 of the magic, the 16 skipped below and six counts of 4 bytes each. The
    // counts are read in file order, so the pointer list must keep its order.
    if (!in.Has(44) || in.Take(4) != "TZif") {
        return std::nullopt;
    }
    in.Take(16);  // version and reserved bytes
    Counts counts{};
    for (std::uint64_t* count :
         {&counts.isut, &counts.isstd, &counts.leap, &counts.time, &counts.type, &counts.chars}) {
        *count = in.Unsigned(4);
    }
    return counts;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A zone name of a POSIX rule: letters, or anything between < and >.
std::optional<std::string> TakeName(std::string_view& rest) {
    std::size_t length = 0;
    std::string name;
    if (!rest.empty() && rest[0] == '<') {
        length = rest.find('>');
        if (length == std::string_view::npos) {
            return std::nullopt;
        }
        // For "<+03>-3" the '>' is at 4, so the name is the 3 characters "+03", and the length
        // grows to 5 to drop the bracket as well.
        name = rest.substr(1, length - 1);
        ++length;
    } else {
        while (length < rest.size() && ((rest[length] >= 'A' && rest[length] <= 'Z') ||
                                        (rest[length] >= 'a' && rest[length] <= 'z'))) {
            ++length;
        }
        name = rest.substr(0, length);
    }
    // Shorter names are refused, which also covers a rule that starts with a digit or is empty.
    // `rest` is still untouched here.
    if (name.size() < 3) {
        return std::nullopt;
    }
    rest.remove_prefix(length);
    return name;
}

// Decimal digits of a number no larger than `max`; a larger one is refused as soon as its digits
// pass `max`, so no count of digits can overflow.
std::optional<std::int64_t> TakeNumber(std::string_view& rest, std::int64_t max) {
    if (rest.empty() || !IsDigit(rest[0])) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    while (!rest.empty() && IsDigit(rest[0])) {
        value = value * 10 + (rest[0] - '0');
        if (value > max) {
            return std::nullopt;
        }
        rest.remove_prefix(1);
    }
    return value;
}

// [+-]hh[:mm[:ss]] in seconds; hours up to 167, as TZif footers may write them.
std::optional<std::int64_t> TakeSignedTime(std::string_view& rest) {
    int sign = 1;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        sign = rest[0] == '-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    std::optional<std::int64_t> seconds = TakeNumber(rest, 167);
    if (!seconds) {
        return std::nullopt;
    }
    *seconds *= 3600;
    // Minutes first, then seconds, each only if a colon follows: "5:30" gives 5 * 3600 + 30 * 60 =
    // 19800. The sign is applied to the sum at the end, so "-1:30" is -5400 and not -1800.
    for (std::int64_t scale : {60, 1}) {
        if (rest.empty() || rest[0] != ':') {
            break;
        }
        rest.remove_prefix(1);
        std::optional<std::int64_t> part = TakeNumber(rest, 59);
        if (!part) {
            return std::nullopt;
        }
        *seconds += *part * scale;
    }
    return sign * *seconds;
}

// ",Mm.w.d[/time]"
bool TakeDate(std::string_view& rest, unsigned& month, unsigned& week, unsigned& weekday,
              std::int64_t& time) {
    if (rest.size() < 2 || rest[0] != ',' || rest[1] != 'M') {
        return false;
    }
    rest.remove_prefix(2);
    std::optional<std::int64_t> m = TakeNumber(rest, 12);
    if (!m || rest.empty() || rest[0] != '.') {
        return false;
    }
    rest.remove_prefix(1);
    std::optional<std::int64_t> w = TakeNumber(rest, 5);
    if (!w || rest.empty() || rest[0] != '.') {
        return false;
    }
    rest.remove_prefix(1);
    std::optional<std::int64_t> d = TakeNumber(rest, 6);
    // TakeNumber has already bounded the values from above but accepts 0, which is a valid weekday
    // (Sunday) but no valid month or week.
    if (!d || *m < 1 || *m > 12 || *w < 1 || *w > 5 || *d > 6) {
        return false;
    }
    month = static_cast<unsigned>(*m);
    week = static_cast<unsigned>(*w);
    weekday = static_cast<unsigned>(*d);
    // Without a "/time" part `time` keeps the caller's value, which is how the default of 7200,
    // two o'clock, survives.
    if (!rest.empty() && rest[0] == '/') {
        rest.remove_prefix(1);
        std::optional<std::int64_t> at = TakeSignedTime(rest);
        if (!at) {
            return false;
        }
        time = *at;
    }
    return true;
}

// The first second, as UTC, of `time` after local midnight on the given day of `year`.
std::chrono::sys_seconds RuleInstant(int year, unsigned month, unsigned week, unsigned weekday,
                                     std::int64_t time, int offset_seconds) {
    using namespace std::chrono;
    const auto ym = std::chrono::year{year} / std::chrono::month{month};
    // Week 5 means the last such weekday of the month, even where the month has only four;
    // weekday[5] would then name a day that does not exist.
    const sys_days day = week == 5 ? sys_days{ym / std::chrono::weekday{weekday}[last]}
                                   : sys_days{ym / std::chrono::weekday{weekday}[week]};
    // Local time minus the offset east of UTC is UTC: 02:00 at -18000 is 7200 + 18000 = 25200
    // seconds, or 07:00 UTC.
    return day + seconds{time - offset_seconds};
}

}  // namespace

Result<ZoneRules::YearlyRule> ZoneRules::ParsePosixRule(std::string_view rule) {
    const Error invalid(fmt::format("time zone rule {:?} is not understood", rule));
    std::string_view rest = rule;
    YearlyRule parsed;
    std::optional<std::string> name = TakeName(rest);
    std::optional<std::int64_t> west = name ? TakeSignedTime(rest) : std::nullopt;
    if (!west) {
        return invalid;
    }
    // POSIX counts offsets west of Greenwich as positive, ZoneReading counts east, hence the
    // minus: "EST5" becomes -18000.
    parsed.standard = ZoneReading{static_cast<int>(-*west), *name};
    if (rest.empty()) {
        return parsed;
    }
    std::optional<std::string> daylight_name = TakeName(rest);
    if (!daylight_name) {
        return invalid;
    }
    // Daylight time is one hour ahead of standard time unless the rule gives an offset of its own,
    // which is present when the next character is not the comma of the first date.
    std::int64_t daylight_offset = parsed.standard.offset_seconds + 3600;
    if (!rest.empty() && rest[0] != ',') {
        std::optional<std::int64_t> daylight_west = TakeSignedTime(rest);
        if (!daylight_west) {
            return invalid;
        }
        daylight_offset = -*daylight_west;
    }
    parsed.daylight = ZoneReading{static_cast<int>(daylight_offset), *daylight_name};
    // The start date comes before the end date, and nothing may follow them. A rule that names
    // daylight time but gives no dates is refused here too.
    if (!TakeDate(rest, parsed.start_month, parsed.start_week, parsed.start_weekday,
                  parsed.start_time) ||
        !TakeDate(rest, parsed.end_month, parsed.end_week, parsed.end_weekday, parsed.end_time) ||
        !rest.empty()) {
        return invalid;
    }
    return parsed;
}

ZoneReading ZoneRules::ReadRule(const YearlyRule& rule, std::chrono::sys_seconds instant) {
    using namespace std::chrono;
    if (!rule.daylight) {
        return rule.standard;
    }
    const int year = static_cast<int>(year_month_day{floor<days>(instant)}.year());
    // Each change is written in the local time in force just before it, so the start uses the
    // standard offset and the end the daylight one. In "GMT0BST,M3.5.0/1,M10.5.0" both fall at
    // 01:00 UTC: 3600 - 0 and 7200 - 3600.
    const sys_seconds start =
        RuleInstant(year, rule.start_month, rule.start_week, rule.start_weekday, rule.start_time,
                    rule.standard.offset_seconds);
    const sys_seconds end = RuleInstant(year, rule.end_month, rule.end_week, rule.end_weekday,
                                        rule.end_time, rule.daylight->offset_seconds);
    // Where daylight time runs over New Year, as from October to April, the start is later in the
    // year than the end, and daylight time is everything outside the gap between them. The start
    // second belongs to daylight time, the end second to standard time.
    const bool daylight =
        start < end ? (instant >= start && instant < end) : (instant >= start || instant < end);
    return daylight ? *rule.daylight : rule.standard;
}

// Readings count as the same only if both offset and abbreviation match. The linear search keeps
// the order of first use.
void ZoneRules::AddUse(const ZoneReading& reading) {
    if (std::find(uses_.begin(), uses_.end(), reading) == uses_.end()) {
        uses_.push_back(reading);
    }
}

Result<ZoneRules> ZoneRules::FromTzif(std::string_view bytes) {
    const Error invalid("time zone file is not a TZif file of version 2 or later");
    Bytes in(bytes);
    std::optional<Counts> counts = ReadHeader(in);
    // ReadHeader has made sure of 44 bytes, so the version byte at index 4 exists. It is an ASCII
    // digit, or zero in version 1.
    if (!counts || bytes[4] < '2') {
        return invalid;
    }
    // The version 1 block, with 32-bit times, comes first and is skipped.
    in.Take(counts->time * 5 + counts->type * 6 + counts->chars + counts->leap * 8 + counts->isstd +
            counts->isut);
    // If the file ended inside the skipped block, nothing is left and this second header is
    // refused.
    counts = ReadHeader(in);
    // This one check covers all reads of the block below, and bounds the loops by the file's size.
    // A transition takes 9 bytes, 8 of time and 1 of type index. The counts are 32-bit values, so
    // the sum cannot overflow 64 bits. At least one type is required because At falls back on the
    // first.
    if (!counts || counts->type == 0 ||
        !in.Has(counts->time * 9 + counts->type * 6 + counts->chars + counts->leap * 12 +
                counts->isstd + counts->isut)) {
        return invalid;
    }
    ZoneRules zone;
    for (std::uint64_t i = 0; i < counts->time; ++i) {
        zone.transitions_.push_back(in.Signed(8));
    }
    for (std::uint64_t i = 0; i < counts->time; ++i) {
        zone.transition_types_.push_back(static_cast<std::size_t>(in.Unsigned(1)));
    }
    // The name table follows the type records, so the name positions are kept until it has been
    // read.
    std::vector<std::size_t> name_at;
    for (std::uint64_t i = 0; i < counts->type; ++i) {
        const int offset = static_cast<int>(in.Signed(4));
        in.Take(1);  // whether it is daylight time: the offset says all that is needed
        name_at.push_back(static_cast<std::size_t>(in.Unsigned(1)));
        zone.types_.push_back(ZoneReading{offset, {}});
    }
    const std::string_view names = in.Take(counts->chars);
    for (std::size_t i = 0; i < zone.types_.size(); ++i) {
        if (name_at[i] >= names.size()) {
            return invalid;
        }
        // Names are ended by a zero byte and found by byte position: in "LMT", zero, "EST", zero,
        // position 4 gives "EST".
        const std::string_view name = names.substr(name_at[i]);
        zone.types_[i].abbreviation = name.substr(0, name.find('\0'));
    }
    // Checked once here so that At and the loop below can index types_ directly.
    for (std::size_t type : zone.transition_types_) {
        if (type >= zone.types_.size()) {
            return invalid;
        }
    }
    in.Take(counts->leap * 12 + counts->isstd + counts->isut);

    std::string_view footer = in.Rest();
    if (footer.size() >= 2 && footer[0] == '\n') {
        // For "\nUTC0\n" the second newline is at 5, so 4 characters from index 1 are taken. A
        // rule that cannot be parsed does not refuse the file: rule_ stays empty and the last
        // transition's type holds from then on.
        footer = footer.substr(1, footer.find('\n', 1) - 1);
        if (!footer.empty()) {
            if (Result<YearlyRule> rule = ParsePosixRule(footer)) {
                zone.rule_ = std::move(rule).value();
            }
        }
    }

    // The first type goes first because At gives it for instants before the first transition.
    zone.AddUse(zone.types_[0]);
    for (std::size_t type : zone.transition_types_) {
        zone.AddUse(zone.types_[type]);
    }
    if (zone.rule_) {
        zone.AddUse(zone.rule_->standard);
        if (zone.rule_->daylight) {
            zone.AddUse(*zone.rule_->daylight);
        }
    }
    return zone;
}

Result<ZoneRules> ZoneRules::FromPosixRule(std::string_view rule) {
    Result<YearlyRule> parsed = ParsePosixRule(rule);
    if (!parsed) {
        return parsed.error();
    }
    ZoneRules zone;
    zone.rule_ = std::move(parsed).value();
    // Keeps types_ non-empty, as it is after FromTzif, although At answers from the rule while
    // there are no transitions.
    zone.types_.push_back(zone.rule_->standard);
    zone.AddUse(zone.rule_->standard);
    if (zone.rule_->daylight) {
        zone.AddUse(*zone.rule_->daylight);
    }
    return zone;
}

ZoneReading ZoneRules::At(std::chrono::sys_seconds instant) const {
    const std::int64_t t = instant.time_since_epoch().count();
    if (transitions_.empty() || t < transitions_.front()) {
        if (transitions_.empty() && rule_) {
            return ReadRule(*rule_, instant);
        }
        return types_.front();
    }
    // The rule takes over at the last transition itself, not one second later. Without a rule the
    // search below ends at the last transition's type.
    if (t >= transitions_.back() && rule_) {
        return ReadRule(*rule_, instant);
    }
    // upper_bound finds the first transition after t, so the one before it is in force: with
    // transitions at 100 and 200, t = 150 finds index 1 and uses type entry 0. The check above for
    // earlier instants keeps the index from going below 0.
    const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), t);
    return types_[transition_types_[static_cast<std::size_t>(after - transitions_.begin()) - 1]];
}

}  // namespace tarnwick
