#include "transformation/unmarshal/insights_reader.hpp"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/insights_mapping.hpp"
#include "model/layout.hpp"
#include "model/registry.hpp"
#include "model/rfc3339.hpp"
#include "utils/time/date_text.hpp"
#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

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
    std::string_view legacy_key;
    FieldConversion conversion;
    ValueKind kind;
};

struct Slot {
    std::string_view field;
    std::vector<Target> targets;
};

// A dataset's mapping joined with its layout, ready for one response.
struct Plan {
    const InsightsMapping* mapping = nullptr;
    const Layout* layout = nullptr;
    std::vector<Slot> slots;
    int category_slot = -1;
    int value_slot = -1;
    std::vector<std::string_view> key_members;
    bool has_active_flag = false;

    int SlotOf(std::string_view field) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].field == field) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

const Member* MemberOf(const Layout& layout, std::string_view key) {
    for (const Member& member : layout.members) {
        if (member.json_key == key) {
            return &member;
        }
    }
    return nullptr;
}

Result<Plan> MakePlan(std::string_view message) {
    Plan plan;
    plan.mapping = FindInsightsMapping(message);
    if (plan.mapping == nullptr) {
        return Error(fmt::format("{} has no Insights dataset", message));
    }
    plan.layout = FindLayout(plan.mapping->record_type);
    if (plan.layout == nullptr) {
        return Error(fmt::format("{} has no record layout", plan.mapping->record_type));
    }
    for (const FieldMapping& field : plan.mapping->fields) {
        const Member* member = MemberOf(*plan.layout, field.legacy_key);
        if (member == nullptr) {
            return Error(fmt::format("{} has no member {}", plan.layout->name, field.legacy_key));
        }
        int slot = plan.SlotOf(field.field);
        if (slot < 0) {
            plan.slots.push_back({field.field, {}});
            slot = static_cast<int>(plan.slots.size() - 1);
        }
        plan.slots[static_cast<std::size_t>(slot)].targets.push_back(
            {field.legacy_key, field.conversion, member->kind});
    }
    if (plan.mapping->pivot) {
        plan.slots.push_back({plan.mapping->pivot->category_field, {}});
        plan.category_slot = static_cast<int>(plan.slots.size() - 1);
        plan.slots.push_back({plan.mapping->pivot->value_field, {}});
        plan.value_slot = static_cast<int>(plan.slots.size() - 1);
    }
    for (const Member& member : plan.layout->members) {
        if (member.key) {
            plan.key_members.push_back(member.json_key);
        }
        plan.has_active_flag = plan.has_active_flag || member.json_key == "activeFlag";
    }
    return plan;
}

bool IsNumericKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::float64:
        case ValueKind::float32:
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
        case ValueKind::int64:
            return true;
        default:
            return false;
    }
}

// An RFC 3339 date-time in UTC, written on the Great Britain clock in the member kind's form.
Result<std::string> OnGreatBritainClock(const std::string& text, ValueKind kind) {
    using namespace std::chrono;
    Result<system_clock::time_point> instant = ParseRfc3339(text);
    if (!instant) {
        return Error(fmt::format("\"{}\" is not an RFC 3339 date-time", text));
    }
    const local_seconds clock = GreatBritainClock(floor<seconds>(*instant));
    const local_days day = floor<days>(clock);
    const year_month_day date{day};
    const hh_mm_ss time{clock - day};
    const std::string dateText = DateText(date);
    switch (kind) {
        case ValueKind::elexon_date:
            return dateText;
        case ValueKind::elexon_clock_time:
            return fmt::format("{:02}:{:02}:{:02}", time.hours().count(), time.minutes().count(),
                               time.seconds().count());
        case ValueKind::elexon_time_without_seconds:
            return fmt::format("{} {:02}:{:02}", dateText, time.hours().count(),
                               time.minutes().count());
        default:
            return fmt::format("{} {:02}:{:02}:{:02}", dateText, time.hours().count(),
                               time.minutes().count(), time.seconds().count());
    }
}

Result<std::string> Convert(const ItemValue& value, const Target& target) {
    const auto mismatch = [&](std::string_view wanted) {
        return Error(fmt::format("{} where {} is needed", Describe(value.shape), wanted));
    };
    if (target.conversion == FieldConversion::gb_clock) {
        if (value.shape != Shape::string) {
            return mismatch("a date-time string");
        }
        return OnGreatBritainClock(value.text, target.kind);
    }
    if (IsNumericKind(target.kind)) {
        if (value.shape != Shape::number) {
            return mismatch("a number");
        }
    } else if (target.kind != ValueKind::text && value.shape != Shape::string) {
        return mismatch("a string");
    }
    return value.text;
}

// The parser's events for one response: the envelope, the items array, and per item its fields.
class ItemsReader : public nlohmann::json::json_sax_t {
  public:
    ItemsReader(Plan& plan, std::string_view message,
                std::function<void(const std::string&)> dropCategory)
        : plan_(plan),
          message_(message),
          drop_category_(std::move(dropCategory)),
          values_(plan.slots.size()) {}

    Result<std::vector<Record>> Finish(bool parsed) && {
        if (error_) {
            return *std::move(error_);
        }
        if (!parsed || !frames_.empty() || !seen_items_) {
            Fail("the body holds no array of items");
            return *std::move(error_);
        }
        return std::move(records_);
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
        Record record;
        record.emplace("recordType", RecordValue{std::string{plan_.layout->name}});
        if (plan_.has_active_flag) {
            record.emplace("activeFlag", RecordValue{std::string{"Y"}});
        }
        for (std::size_t i = 0; i < plan_.slots.size(); ++i) {
            const ItemValue& value = values_[i];
            if (value.shape == Shape::none) {
                continue;
            }
            for (const Target& target : plan_.slots[i].targets) {
                Result<std::string> text = Convert(value, target);
                if (!text) {
                    return FailItem(
                        fmt::format("field \"{}\": {}", plan_.slots[i].field, text.error().text()));
                }
                record.insert_or_assign(std::string{target.legacy_key},
                                        RecordValue{std::move(text).value()});
            }
        }
        if (plan_.mapping->pivot && !AddPivotColumn(record)) {
            return false;
        }
        Keep(std::move(record));
        return true;
    }

    // The item's value into the column of its category.
    bool AddPivotColumn(Record& record) {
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
        for (const FieldMapping& column : pivot.columns) {
            if (column.field == category.text) {
                record.insert_or_assign(std::string{column.legacy_key}, RecordValue{value.text});
                return true;
            }
        }
        drop_category_(category.text);
        return true;
    }

    // One record per row of the legacy table: an item on a row already made joins it.
    void Keep(Record record) {
        std::string identity;
        for (std::string_view key : plan_.key_members) {
            auto found = record.find(key);
            if (found != record.end()) {
                identity += found->second.Text();
            }
            identity += '\x1f';
        }
        auto [at, inserted] = row_index_.try_emplace(std::move(identity), records_.size());
        if (inserted) {
            records_.push_back(std::move(record));
        } else if (plan_.mapping->pivot) {
            for (auto& [key, value] : record) {
                records_[at->second].insert_or_assign(key, std::move(value));
            }
        } else {
            records_[at->second] = std::move(record);
        }
    }

    Plan& plan_;
    std::string_view message_;
    std::function<void(const std::string&)> drop_category_;
    std::vector<Frame> frames_;
    bool data_key_ = false;    // the envelope's key whose value comes next is "data"
    bool seen_items_ = false;  // the items array (or "data": null) was found
    std::size_t item_count_ = 0;
    int slot_ = -1;  // the slot of the item field whose value comes next, or -1
    std::string field_;
    std::vector<ItemValue> values_;
    std::vector<Record> records_;
    std::unordered_map<std::string, std::size_t> row_index_;
    std::optional<Error> error_;
};

}  // namespace

Result<ParsedData> InsightsReader::Read(const BMRSData& response) {
    Result<Plan> plan = MakePlan(response.Dataset);
    if (!plan) {
        return Error(fmt::format("Insights dataset {}: {}", response.Dataset, plan.error().text()));
    }
    ItemsReader reader(*plan, response.Dataset, [&](const std::string& category) {
        NameDroppedCategory(response.Dataset, category);
    });
    const bool parsed = nlohmann::json::sax_parse(response.Data, &reader);
    Result<std::vector<Record>> records = std::move(reader).Finish(parsed);
    if (!records) {
        return records.error();
    }
    return ParsedData{response.Service, std::move(records).value()};
}

void InsightsReader::NameDroppedCategory(std::string_view message, const std::string& category) {
    std::lock_guard lock(named_lock_);
    if (named_.insert(category).second) {
        *notices_ << fmt::format("{} {} has no column: its values are not stored\n", message,
                                 category);
        notices_->flush();
    }
}

}  // namespace tarnwick
