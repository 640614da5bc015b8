#include "transformation/unmarshal/insights_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/insights_dataset.hpp"
#include "model/layout.hpp"
#include "model/member_value.hpp"
#include "model/packed_rows.hpp"
#include "model/record_decoder.hpp"
#include "model/registry.hpp"
#include "model/rfc3339.hpp"
#include "platform/console_text.hpp"
#include "platform/log.hpp"
#include "transformation/unmarshal/great_britain_clock_value.hpp"
#include "transformation/unmarshal/insights_kept_date.hpp"
#include "utils/time/date_text.hpp"
#include "utils/time/great_britain_clock.hpp"
#include "utils/time/layouts.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kMostLatestFields = 2;

enum class Shape { none, string, number, boolean, object, array };

std::string_view Describe(Shape shape) {
    switch (shape) {
        case Shape::string:
            return "a string";
        case Shape::number:
            return "a number";
        case Shape::boolean:
            return "true or false";
        case Shape::object:
            return "an object";
        case Shape::array:
            return "an array";
        default:
            return "null";
    }
}

// One scalar field of an item: its shape and its text (a number's token, "T" or "F").
struct ItemValue {
    Shape shape = Shape::none;
    std::string text;
};

// Where one Insights field's value goes.
struct Target {
    std::size_t member;  // its index in the layout
    FieldConversion conversion;
    int fallback_slot = -1;  // the slot read when this one's field is null or missing
};

struct Slot {
    std::string_view field;
    std::vector<Target> targets;
};

// A category of a pivoted dataset and the member its values go to.
struct CategoryColumn {
    std::string_view category;
    std::size_t member;
};

// A dataset's mapping joined with its layout, ready for one response.
struct Plan {
    const InsightsMapping* mapping = nullptr;
    const Layout* layout = nullptr;
    Row first_row;  // what every row starts as: zero values, its record type and active flag
    std::vector<Slot> slots;
    int category_slot = -1;
    int value_slot = -1;
    std::vector<CategoryColumn> category_columns;
    std::vector<int> latest_slots;  // the fields whose latest date-times win a row
    int highest_slot = -1;          // the field whose highest number wins among equal times
    int span_from_slot = -1;
    int span_to_slot = -1;
    int span_date_slot = -1;
    int span_end_time_slot = -1;
    std::size_t span_member = 0;
    int publish_slot = -1;  // of a forecast whose weeks ahead are chosen
    int year_slot = -1;
    int week_slot = -1;
    std::vector<std::size_t> key_members;

    int SlotOf(std::string_view field) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].field == field) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The slot of a field, added without targets when the item field fills no key of its own.
    int ReadSlot(std::string_view field) {
        int slot = SlotOf(field);
        if (slot < 0) {
            slots.push_back({field, {}});
            slot = static_cast<int>(slots.size() - 1);
        }
        return slot;
    }

    const Member& MemberAt(std::size_t index) const { return layout->members[index]; }
};

// The index of the member with the legacy key, or an error naming the layout and key.
Result<std::size_t> MemberIndex(const Layout& layout, std::string_view key) {
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (layout.members[i].source_key == key) {
            return i;
        }
    }
    return Error(fmt::format("{} has no member {}", layout.name, key));
}

// Every row starts with every member at its zero value, the record type in the member its key
// reaches, and "Y" in the active flag where the layout has one.
Status SetFirstRow(Plan& plan) {
    const Layout& layout = *plan.layout;
    plan.first_row = ZeroRow(layout);
    auto set = [&](std::string_view key, std::string_view text) -> Status {
        const int member = MatchMember(layout, key);
        if (member < 0) {
            return kOk;
        }
        const std::size_t index = static_cast<std::size_t>(member);
        return StoreMemberText(layout.members[index], text, plan.first_row.values[index]);
    };
    if (Status typed = set("recordType", layout.name); !typed) {
        return typed;
    }
    if (std::ranges::find(layout.members, std::string_view{"activeFlag"}, &Member::source_key) !=
        layout.members.end()) {
        return set("activeFlag", "Y");
    }
    return kOk;
}

Result<Plan> MakePlan(std::string_view message) {
    Plan plan;
    const InsightsDataset* dataset = FindInsightsDataset(message);
    if (dataset == nullptr) {
        return Error(fmt::format("{} has no Insights dataset", message));
    }
    plan.mapping = &dataset->mapping;
    plan.layout = FindLayout(plan.mapping->record_type);
    if (plan.layout == nullptr) {
        return Error(fmt::format("{} has no record layout", plan.mapping->record_type));
    }
    const Layout& layout = *plan.layout;
    if (Status set = SetFirstRow(plan); !set) {
        return set.error();
    }
    for (const FieldMapping& field : plan.mapping->fields) {
        Result<std::size_t> member = MemberIndex(layout, field.legacy_key);
        if (!member) {
            return member.error();
        }
        const int slot = plan.ReadSlot(field.field);
        const int fallback =
            field.fallback_field.empty() ? -1 : plan.ReadSlot(field.fallback_field);
        plan.slots[static_cast<std::size_t>(slot)].targets.push_back(
            {*member, field.conversion, fallback});
    }
    if (plan.mapping->latest_wins.size() > kMostLatestFields) {
        return Error(fmt::format("{} names more than {} fields whose latest wins", message,
                                 kMostLatestFields));
    }
    for (std::string_view field : plan.mapping->latest_wins) {
        plan.latest_slots.push_back(plan.ReadSlot(field));
    }
    if (!plan.mapping->highest_wins.empty()) {
        plan.highest_slot = plan.ReadSlot(plan.mapping->highest_wins);
    }
    if (const std::optional<WeeksAhead>& weeks = plan.mapping->weeks_ahead) {
        plan.publish_slot = plan.ReadSlot(weeks->publish_field);
        plan.year_slot = plan.ReadSlot(weeks->year_field);
        plan.week_slot = plan.ReadSlot(weeks->week_field);
    }
    if (const std::optional<PeriodSpan>& span = plan.mapping->period_span) {
        Result<std::size_t> member = MemberIndex(layout, span->legacy_key);
        if (!member) {
            return member.error();
        }
        plan.span_member = *member;
        plan.span_from_slot = plan.ReadSlot(span->from_field);
        plan.span_to_slot = plan.ReadSlot(span->to_field);
        plan.span_date_slot = plan.ReadSlot(span->date_field);
        plan.span_end_time_slot = plan.ReadSlot(span->end_time_field);
    }
    if (const std::optional<PivotMapping>& pivot = plan.mapping->pivot) {
        plan.slots.push_back({pivot->category_field, {}});
        plan.category_slot = static_cast<int>(plan.slots.size() - 1);
        plan.slots.push_back({pivot->value_field, {}});
        plan.value_slot = static_cast<int>(plan.slots.size() - 1);
        for (const FieldMapping& column : pivot->columns) {
            Result<std::size_t> member = MemberIndex(layout, column.legacy_key);
            if (!member) {
                return member.error();
            }
            plan.category_columns.push_back({column.field, *member});
        }
    }
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (layout.members[i].key) {
            plan.key_members.push_back(i);
        }
    }
    return plan;
}

bool IsWholeNumberKind(ValueKind kind) {
    return kind == ValueKind::int8 || kind == ValueKind::uint8 || kind == ValueKind::int16 ||
           kind == ValueKind::int64;
}

bool IsIntegerText(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A JSON number for a whole-number member, as integer text: "150.0" and "1.5e2" are 150, and a
// true fraction is rounded to the nearest whole number (halves away from zero). A number beyond
// every whole-number kind keeps its text, for the member's own range check to refuse.
struct WholeNumber {
    std::string text;
    bool rounded = false;
};

WholeNumber AsWholeNumber(const std::string& text) {
    if (IsIntegerText(text)) {
        return {text};
    }
    double number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    constexpr double kBeyondEveryKind = 0x1p63;
    if (failure != std::errc{} || end != text.data() + text.size() || !std::isfinite(number) ||
        std::fabs(number) >= kBeyondEveryKind) {
        return {text};
    }
    const double whole = std::round(number);
    return {whole == 0 ? "0" : fmt::format("{:.0f}", whole), whole != number};
}

// A date-time of the Insights API as text, on the Great Britain clock, for a member that is no
// time member.
std::string OnGreatBritainClock(std::chrono::sys_seconds instant) {
    using namespace std::chrono;
    const local_seconds clock = GreatBritainClock(instant);
    const local_days day = floor<days>(clock);
    const hh_mm_ss time{clock - day};
    return fmt::format("{} {:02}:{:02}:{:02}", DateText(year_month_day{day}), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

Error Mismatch(const ItemValue& value, std::string_view wanted) {
    return Error(fmt::format("{} where {} is needed", Describe(value.shape), wanted));
}

Result<std::chrono::system_clock::time_point> DateTimeOf(const ItemValue& value) {
    if (value.shape != Shape::string) {
        return Mismatch(value, "a date-time string");
    }
    return ParseInsightsDateTime(value.text);
}

// Stores the value into the target's member of `row`; `rounded` is set when a fraction was
// rounded away, with the text stored in its place.
Status Convert(const ItemValue& value, const Member& member, const Target& target,
               std::optional<std::string>& rounded, Row& row) {
    FieldValue& field = row.values[target.member];
    if (target.conversion == FieldConversion::gb_clock) {
        Result<std::chrono::system_clock::time_point> instant = DateTimeOf(value);
        if (!instant) {
            return instant.error();
        }
        const auto seconds = std::chrono::floor<std::chrono::seconds>(*instant);
        if (std::optional<FieldValue> time = GreatBritainClockValue(seconds, member.kind)) {
            field = *std::move(time);
            return kOk;
        }
        return StoreMemberText(member, OnGreatBritainClock(seconds), field);
    }
    if (IsNumericKind(member.kind)) {
        if (value.shape != Shape::number) {
            return Mismatch(value, "a number");
        }
        if (IsWholeNumberKind(member.kind)) {
            WholeNumber whole = AsWholeNumber(value.text);
            if (whole.rounded) {
                rounded = whole.text;
            }
            return StoreMemberText(member, whole.text, field);
        }
    } else if (member.kind != ValueKind::text && value.shape != Shape::string) {
        return Mismatch(value, "a string");
    }
    return StoreMemberText(member, value.text, field);
}

// Appends the bytes of a key member's value to a row's identity; a text goes with its length, so
// that no two keys make one identity.
void AppendIdentity(std::string& identity, const FieldValue& value) {
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                const std::size_t size = held.size();
                identity.append(reinterpret_cast<const char*>(&size), sizeof size);
                identity += held;
            } else if constexpr (std::is_same_v<Held, Stamp>) {
                const auto count = held ? held->time_since_epoch().count() : 0;
                identity.append(reinterpret_cast<const char*>(&count), sizeof count);
            } else if constexpr (std::is_arithmetic_v<Held>) {
                identity.append(reinterpret_cast<const char*>(&held), sizeof held);
            } else if constexpr (std::is_same_v<Held, std::monostate>) {
                identity += '\0';
            } else {
                const auto seconds = held.instant().seconds.time_since_epoch().count();
                identity.append(reinterpret_cast<const char*>(&seconds), sizeof seconds);
            }
        },
        value);
}

// When an item was made, by its mapping's "latest wins" fields (at most kMostLatestFields, the
// rest left empty), then its "highest wins" number; a missing one counts as earliest or lowest.
struct ItemStamp {
    std::array<std::optional<std::chrono::system_clock::time_point>, kMostLatestFields> times;
    std::optional<std::int64_t> number;

    auto operator<=>(const ItemStamp&) const = default;
};

constexpr int kMostSettlementPeriods = 50;

// A whole number sent as a JSON number, such as a year or a week; none for anything else.
std::optional<std::int64_t> IntegerOf(const ItemValue& value) {
    std::int64_t number = 0;
    const char* end = value.text.data() + value.text.size();
    if (value.shape != Shape::number ||
        std::from_chars(value.text.data(), end, number) != std::from_chars_result{end, {}}) {
        return std::nullopt;
    }
    return number;
}

// The Monday starting a day's ISO week.
std::chrono::sys_days MondayOf(std::chrono::sys_days day) {
    return day - std::chrono::days{std::chrono::weekday{day}.iso_encoding() - 1};
}

// The Monday starting ISO week `week` of `year`: week 1 holds 4 January.
std::optional<std::chrono::sys_days> IsoWeekStart(std::int64_t year, std::int64_t week) {
    if (year < 1 || year > 9999 || week < 1 || week > 53) {
        return std::nullopt;
    }
    const std::chrono::sys_days fourth{std::chrono::year{static_cast<int>(year)} /
                                       std::chrono::January / 4};
    return MondayOf(fourth) + std::chrono::weeks{week - 1};
}

// The settlement periods of a date on the Great Britain clock: 46, 48 or 50.
int PeriodsOfDate(std::chrono::sys_days date) {
    return static_cast<int>(
        (GreatBritainMidnight(date + std::chrono::days{1}) - GreatBritainMidnight(date)) /
        std::chrono::minutes{30});
}

// What reading a response has to tell the user.
struct ReadingNotices {
    std::function<void(const std::string& category)> dropped_category;
    std::function<void(std::string_view field, const std::string& sent, const std::string& stored)>
        rounded;
    // An item whose span of settlement periods cannot be read, and what was done with it.
    std::function<void(std::string_view what)> unreadable_span;
};

// The parser's events for one response: the envelope, the items array, and per item its fields.
class ItemsReader : public nlohmann::json::json_sax_t {
  public:
    ItemsReader(Plan& plan, std::string_view message, ReadingNotices notices)
        : plan_(plan),
          message_(message),
          notices_(std::move(notices)),
          values_(plan.slots.size()) {}

    Result<PackedRows> Finish(bool parsed) && {
        if (error_) {
            return *std::move(error_);
        }
        if (!parsed || !frames_.empty() || !seen_items_) {
            Fail("the body holds no array of items");
            return *std::move(error_);
        }
        return std::move(rows_);
    }

    bool null() override { return Scalar(Shape::none, {}); }
    bool boolean(bool val) override { return Scalar(Shape::boolean, val ? "T" : "F"); }
    bool number_integer(number_integer_t val) override {
        return Scalar(Shape::number, fmt::format("{}", val));
    }
    bool number_unsigned(number_unsigned_t val) override {
        return Scalar(Shape::number, fmt::format("{}", val));
    }
    bool number_float(number_float_t, const string_t& text) override {
        return Scalar(Shape::number, text);
    }
    bool string(string_t& val) override { return Scalar(Shape::string, std::move(val)); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON text"); }

    bool start_object(std::size_t) override { return Open(Shape::object); }
    bool start_array(std::size_t) override { return Open(Shape::array); }

    bool key(string_t& val) override {
        if (frames_.back() == Frame::envelope) {
            data_key_ = val == "data";
        } else if (frames_.back() == Frame::item) {
            slot_ = plan_.SlotOf(val);
            field_ = val;
        }
        return true;
    }

    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::json::exception& cause) override {
        if (!error_) {
            Fail(fmt::format("the body is not JSON: {}", cause.what()));
        }
        return false;
    }

  private:
    enum class Frame { envelope, items, item, skipped };

    bool Fail(std::string_view what) {
        error_ = Error(fmt::format("Insights dataset {}: {}", message_, what));
        return false;
    }

    bool FailItem(std::string_view what) {
        return Fail(fmt::format("item {}: {}", item_count_, what));
    }

    bool Open(Shape shape) {
        if (frames_.empty()) {
            frames_.push_back(shape == Shape::object ? Frame::envelope : Frame::items);
            seen_items_ = shape == Shape::array;
            return true;
        }
        switch (frames_.back()) {
            case Frame::envelope:
                if (data_key_) {
                    if (shape != Shape::array) {
                        return Fail(fmt::format("\"data\" is {}, not an array", Describe(shape)));
                    }
                    seen_items_ = true;
                    frames_.push_back(Frame::items);
                    return true;
                }
                break;
            case Frame::items:
                ++item_count_;
                if (shape != Shape::object) {
                    return FailItem(fmt::format("{} is not an object", Describe(shape)));
                }
                for (ItemValue& value : values_) {
                    value.shape = Shape::none;
                }
                slot_ = -1;
                frames_.push_back(Frame::item);
                return true;
            case Frame::item:
                if (slot_ >= 0) {
                    return FailItem(fmt::format("field \"{}\" is {}", field_, Describe(shape)));
                }
                break;
            case Frame::skipped:
                break;
        }
        frames_.push_back(Frame::skipped);
        return true;
    }

    bool Close() {
        const Frame closed = frames_.back();
        frames_.pop_back();
        return closed == Frame::item ? FinishItem() : true;
    }

    bool Scalar(Shape shape, std::string text) {
        if (frames_.empty()) {
            return Fail("the body is neither an array nor an object");
        }
        switch (frames_.back()) {
            case Frame::envelope:
                if (data_key_) {
                    if (shape != Shape::none) {
                        return Fail(fmt::format("\"data\" is {}, not an array", Describe(shape)));
                    }
                    seen_items_ = true;  // "data": null, no items
                }
                return true;
            case Frame::items:
                ++item_count_;
                return FailItem(fmt::format("{} is not an object", Describe(shape)));
            case Frame::item:
                if (slot_ >= 0) {
                    ItemValue& value = values_[static_cast<std::size_t>(slot_)];
                    value.shape = shape;
                    value.text = std::move(text);
                }
                return true;
            case Frame::skipped:
                return true;
        }
        return true;
    }

    bool FinishItem() {
        // One row is made over and over, so that an item allocates no values of its own.
        Row& row = row_;
        row = plan_.first_row;
        // For the pivoted datasets, the members this item gives a value.
        std::vector<bool> given;
        if (plan_.mapping->pivot) {
            given.assign(row.values.size(), false);
        }
        for (std::size_t i = 0; i < plan_.slots.size(); ++i) {
            for (const Target& target : plan_.slots[i].targets) {
                std::size_t read = i;
                if (values_[read].shape == Shape::none && target.fallback_slot >= 0) {
                    read = static_cast<std::size_t>(target.fallback_slot);
                }
                const ItemValue& value = values_[read];
                if (value.shape == Shape::none) {
                    // A value column of a null or missing field is NULL; a key keeps its zero.
                    if (!plan_.MemberAt(target.member).key) {
                        row.values[target.member] = std::monostate{};
                    }
                    continue;
                }
                std::optional<std::string> rounded;
                if (Status converted =
                        Convert(value, plan_.MemberAt(target.member), target, rounded, row);
                    !converted) {
                    return FailItem(fmt::format("field \"{}\": {}", plan_.slots[read].field,
                                                converted.error().text()));
                }
                if (rounded) {
                    notices_.rounded(plan_.slots[read].field, value.text, *rounded);
                }
                if (!given.empty()) {
                    given[target.member] = true;
                }
            }
        }
        if (plan_.mapping->pivot && !AddPivotColumn(row, given)) {
            return false;
        }
        ItemStamp stamp;
        for (std::size_t i = 0; i < plan_.latest_slots.size(); ++i) {
            const int slot = plan_.latest_slots[i];
            const ItemValue& value = values_[static_cast<std::size_t>(slot)];
            if (value.shape == Shape::none) {
                continue;
            }
            Result<std::chrono::system_clock::time_point> instant = DateTimeOf(value);
            if (!instant) {
                return FailItem(fmt::format("field \"{}\": {}",
                                            plan_.slots[static_cast<std::size_t>(slot)].field,
                                            instant.error().text()));
            }
            stamp.times[i] = *instant;
        }
        if (plan_.highest_slot >= 0) {
            stamp.number = IntegerOf(values_[static_cast<std::size_t>(plan_.highest_slot)]);
        }
        if (plan_.publish_slot >= 0 && !WithinWeeksAhead()) {
            return true;
        }
        if (plan_.span_from_slot >= 0) {
            return KeepEachPeriod(row, std::move(given), stamp);
        }
        Keep(row, std::move(given), stamp);
        return true;
    }

    // A settlement period of a span's end: a whole number from 1 to 50.
    Result<int> SpanEnd(int slot) {
        const ItemValue& value = values_[static_cast<std::size_t>(slot)];
        const std::string_view field = plan_.slots[static_cast<std::size_t>(slot)].field;
        if (value.shape != Shape::number) {
            return Error(fmt::format("field \"{}\": {} where a number is needed", field,
                                     Describe(value.shape)));
        }
        const WholeNumber whole = AsWholeNumber(value.text);
        if (whole.rounded) {
            notices_.rounded(field, value.text, whole.text);
        }
        int period = 0;
        const auto [end, failure] =
            std::from_chars(whole.text.data(), whole.text.data() + whole.text.size(), period);
        if (failure != std::errc{} || end != whole.text.data() + whole.text.size() || period < 1 ||
            period > kMostSettlementPeriods) {
            return Error(
                fmt::format("field \"{}\": {} is not a settlement period", field, value.text));
        }
        return period;
    }

    // Whether a forecast item's week lies within the weeks ahead of its publication that are
    // kept; an item whose publication, year or week cannot be read lies within none.
    bool WithinWeeksAhead() {
        const WeeksAhead& weeks = *plan_.mapping->weeks_ahead;
        const ItemValue& publish = values_[static_cast<std::size_t>(plan_.publish_slot)];
        const std::optional<std::int64_t> year =
            IntegerOf(values_[static_cast<std::size_t>(plan_.year_slot)]);
        const std::optional<std::int64_t> week =
            IntegerOf(values_[static_cast<std::size_t>(plan_.week_slot)]);
        Result<std::chrono::system_clock::time_point> published = DateTimeOf(publish);
        if (!published || !year || !week) {
            return false;
        }
        const std::optional<std::chrono::sys_days> start = IsoWeekStart(*year, *week);
        if (!start) {
            return false;
        }
        const std::chrono::local_days publishedOn = std::chrono::floor<std::chrono::days>(
            GreatBritainClock(std::chrono::floor<std::chrono::seconds>(*published)));
        const std::chrono::sys_days publishedMonday =
            MondayOf(std::chrono::sys_days{publishedOn.time_since_epoch()});
        const auto ahead = (*start - publishedMonday).count() / 7;
        return ahead >= weeks.first && ahead <= weeks.last;
    }

    // The last period of the span from `from`, by its end period, its date and its end time; an
    // end that cannot be read is named and the span taken as `from` alone.
    int SpanLast(int from) {
        const ItemValue& toValue = values_[static_cast<std::size_t>(plan_.span_to_slot)];
        if (toValue.shape == Shape::none) {
            return from;
        }
        Result<int> to = SpanEnd(plan_.span_to_slot);
        if (!to) {
            notices_.unreadable_span(fmt::format("{}: stored under {} {}", to.error().text(),
                                                 plan_.mapping->period_span->from_field, from));
            return from;
        }
        if (*to < from) {
            // The span ends on the next day: it holds every later period of its own date.
            const ItemValue& date = values_[static_cast<std::size_t>(plan_.span_date_slot)];
            Result<Instant> day = date.shape == Shape::string
                                      ? ParseDate(date.text)
                                      : Result<Instant>(Mismatch(date, "a date"));
            if (!day) {
                notices_.unreadable_span(
                    fmt::format("periods {} to {} of an unreadable date: stored under {} {}", from,
                                *to, plan_.mapping->period_span->from_field, from));
                return from;
            }
            return std::max(from,
                            PeriodsOfDate(std::chrono::floor<std::chrono::days>(day->seconds)));
        }
        if (*to > from && EndsOnPeriodBoundary()) {
            return *to - 1;
        }
        return *to;
    }

    // Whether the item's end time is exactly the start of a settlement period: the span then
    // holds no minute of that period.
    bool EndsOnPeriodBoundary() {
        Result<std::chrono::system_clock::time_point> end =
            DateTimeOf(values_[static_cast<std::size_t>(plan_.span_end_time_slot)]);
        return end && end->time_since_epoch() % std::chrono::minutes{30} ==
                          std::chrono::system_clock::duration::zero();
    }

    // An item over the settlement periods from..to, stored under each as the legacy API listed
    // it in each period's answer. No span ends the reading: an unreadable start leaves the item
    // out and an unreadable end stores it under its start, each named.
    bool KeepEachPeriod(Row& row, std::vector<bool> given, const ItemStamp& stamp) {
        if (values_[static_cast<std::size_t>(plan_.span_from_slot)].shape == Shape::none) {
            Keep(row, std::move(given), stamp);
            return true;
        }
        Result<int> from = SpanEnd(plan_.span_from_slot);
        if (!from) {
            notices_.unreadable_span(
                fmt::format("{}: the item is not stored", from.error().text()));
            return true;
        }
        const int last = SpanLast(*from);
        const Member& member = plan_.MemberAt(plan_.span_member);
        if (!given.empty()) {
            given[plan_.span_member] = true;
        }
        for (int period = *from; period <= last; ++period) {
            if (Status stored = StoreMemberText(member, fmt::format("{}", period),
                                                row.values[plan_.span_member]);
                !stored) {
                return FailItem(stored.error().text());
            }
            Keep(row, given, stamp);
        }
        return true;
    }

    // The item's value into the column of its category.
    bool AddPivotColumn(Row& row, std::vector<bool>& given) {
        const PivotMapping& pivot = *plan_.mapping->pivot;
        const ItemValue& category = values_[static_cast<std::size_t>(plan_.category_slot)];
        const ItemValue& value = values_[static_cast<std::size_t>(plan_.value_slot)];
        if (category.shape == Shape::none || value.shape == Shape::none) {
            return true;
        }
        if (category.shape != Shape::string) {
            return FailItem(fmt::format("field \"{}\": {} where a string is needed",
                                        pivot.category_field, Describe(category.shape)));
        }
        if (value.shape != Shape::number) {
            return FailItem(fmt::format("field \"{}\": {} where a number is needed",
                                        pivot.value_field, Describe(value.shape)));
        }
        for (const CategoryColumn& column : plan_.category_columns) {
            if (column.category == category.text) {
                if (Status stored = StoreMemberText(plan_.MemberAt(column.member), value.text,
                                                    row.values[column.member]);
                    !stored) {
                    return FailItem(
                        fmt::format("field \"{}\": {}", pivot.value_field, stored.error().text()));
                }
                given[column.member] = true;
                return true;
            }
        }
        notices_.dropped_category(category.text);
        return true;
    }

    // The row made of the key in identity_, whose hash is `hash`, if there is one. Only hashes
    // are indexed; a row found by its hash is told apart by its key.
    std::optional<std::size_t> FindRow(std::size_t hash) {
        auto [candidate, end] = row_index_.equal_range(hash);
        for (; candidate != end; ++candidate) {
            rows_.Get(candidate->second, kept_row_);
            kept_identity_.clear();
            for (std::size_t member : plan_.key_members) {
                AppendIdentity(kept_identity_, kept_row_.values[member]);
            }
            if (kept_identity_ == identity_) {
                return candidate->second;
            }
        }
        return std::nullopt;
    }

    // One row per row of the legacy table: an item on a row already made joins it. The item
    // made latest wins the row's values (for the pivoted datasets, the values it gives: a
    // category's column); between items made at the same time, the later in the document.
    void Keep(const Row& row, std::vector<bool> given, const ItemStamp& stamp) {
        identity_.clear();
        for (std::size_t member : plan_.key_members) {
            AppendIdentity(identity_, row.values[member]);
        }
        const std::size_t hash = std::hash<std::string>{}(identity_);
        const std::optional<std::size_t> found = FindRow(hash);
        if (!found) {
            row_index_.emplace(hash, rows_.size());
            rows_.Add(row);
            stamps_.push_back(stamp);
            if (plan_.mapping->pivot) {
                given_.push_back(std::move(given));
            }
            return;
        }
        const std::size_t kept_at = *found;
        ItemStamp& keptStamp = stamps_[kept_at];
        const bool latest = !(stamp < keptStamp);
        if (plan_.mapping->pivot) {
            // The record type and the active flag are given by every item alike.
            Row kept = rows_.Get(kept_at);
            std::vector<bool>& keptGiven = given_[kept_at];
            for (std::size_t i = 0; i < given.size(); ++i) {
                if (given[i] && (latest || !keptGiven[i])) {
                    kept.values[i] = row.values[i];
                    keptGiven[i] = true;
                }
            }
            rows_.Replace(kept_at, kept);
        } else if (latest) {
            rows_.Replace(kept_at, row);
        }
        if (latest) {
            keptStamp = stamp;
        }
    }

    Plan& plan_;
    std::string_view message_;
    ReadingNotices notices_;
    std::vector<Frame> frames_;
    bool data_key_ = false;    // the envelope's key whose value comes next is "data"
    bool seen_items_ = false;  // the items array (or "data": null) was found
    std::size_t item_count_ = 0;
    int slot_ = -1;  // the slot of the item field whose value comes next, or -1
    std::string field_;
    std::vector<ItemValue> values_;
    Row row_;                    // the row of the item being finished
    std::string identity_;       // the key of the row being kept
    Row kept_row_;               // a row made before, looked at by FindRow
    std::string kept_identity_;  // its key
    PackedRows rows_;
    std::vector<ItemStamp> stamps_;         // of each row, the item that won it
    std::vector<std::vector<bool>> given_;  // of each row of a pivoted dataset, its given members
    std::unordered_multimap<std::size_t, std::size_t> row_index_;  // key hash to row
    std::optional<Error> error_;
};

}  // namespace

Result<ParsedResponse> InsightsReader::Read(RawResponse response) {
    Result<Plan> plan = MakePlan(response.tag.dataset);
    if (!plan) {
        return Error(
            fmt::format("Insights dataset {}: {}", response.tag.dataset, plan.error().text()));
    }
    ItemsReader reader(
        *plan, response.tag.dataset,
        ReadingNotices{
            [&](const std::string& category) {
                NameDroppedCategory(response.tag.dataset, category);
            },
            [&](std::string_view field, const std::string& sent, const std::string& stored) {
                NameRoundedNumber(response.tag.dataset, field, sent, stored);
            },
            [&](std::string_view what) { NameUnreadableSpan(response.tag.dataset, what); }});
    PiecedTextReader body(std::move(response.body));
    std::istream input(&body);
    const bool parsed = nlohmann::json::sax_parse(input, &reader);
    Result<PackedRows> rows = std::move(reader).Finish(parsed);
    if (!rows) {
        return rows.error();
    }
    LayoutRows read{plan->layout, std::move(rows).value()};
    if (response.kept_date) {
        if (Status kept = KeepSettlementDate(response.tag.dataset, *response.kept_date, read);
            !kept) {
            return kept.error();
        }
    }
    const std::size_t count = read.rows.size();
    ParsedResponse made{.service = response.service, .item_count = count};
    made.rows.push_back(std::move(read));
    return made;
}

InsightsReader::~InsightsReader() {
    if (categories_left_unnamed_ > 0) {
        Notify(fmt::format("and {} more categories without a column: their values are not stored",
                           categories_left_unnamed_));
    }
}

void InsightsReader::Notify(std::string_view line) {
    if (notices_ == &std::cout) {
        log::PrintOutputLine(line);
    } else {
        *notices_ << line << '\n';
        notices_->flush();
    }
}

void InsightsReader::NameDroppedCategory(std::string_view message, const std::string& category) {
    std::lock_guard lock(named_lock_);
    if (!named_.insert(category).second) {
        return;
    }
    if (named_.size() > kMostCategoriesNamed) {
        ++categories_left_unnamed_;
        return;
    }
    Notify(fmt::format("{} {} has no column: its values are not stored", message,
                       ShortenedForConsole(category, kCategoryNameCharacters)));
}

void InsightsReader::NameUnreadableSpan(std::string_view message, std::string_view what) {
    std::lock_guard lock(named_lock_);
    if (unreadable_spans_.insert(std::string(message)).second) {
        Notify(fmt::format("{} {} (named once a run)", message, what));
    }
}

void InsightsReader::NameRoundedNumber(std::string_view message, std::string_view field,
                                       const std::string& sent, const std::string& stored) {
    std::lock_guard lock(named_lock_);
    if (rounded_.insert(fmt::format("{} {}", message, field)).second) {
        Notify(fmt::format("{} {} {} is not a whole number: stored as {}", message, field, sent,
                           stored));
    }
}

}  // namespace tarnwick
