/*
 * Turns the body of a native table's answer into packed rows. Read finds the table's layout,
 * MakePlan derives from it a map from field name to column and a starting row, and NativeItems
 * fills a copy of that row for each item as JsonItemFrames hands over its fields. Scalars pass
 * through Store and Convert, while an array or object that has a column of its own is written back
 * as JSON text. A finished row joins rows_, which goes out in parts when a sink is set; what is
 * left is Read's result.
 */
#include "transformation/native_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/native_layouts.hpp"
#include "model/packed_rows.hpp"
#include "model/rfc3339.hpp"
#include "transformation/json_item_frames.hpp"
#include "transformation/notice_line.hpp"

namespace tarnwick {
namespace {

bool IsDateText(std::string_view text) {
    // Checks the form only, four digits, two and two with hyphens between, and not whether the
    // month and day exist. The size is tested first, which keeps the indexes below within the
    // text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// A JSON number for an integer column: "150", or with a zero fraction ("150.0", "1.5e2").
Result<std::int64_t> WholeNumber(std::string_view text, ValueKind kind) {
    std::int64_t whole = 0;
    // Plain integers are read exactly, even those a double could not hold. Only when text is left
    // over, or the value does not fit, is it read again as a double: "1.5e2" stops at the point
    // with 1, then reads as 150 and has no fraction.
    if (auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), whole);
        failure != std::errc{} || end != text.data() + text.size()) {
        double number = 0;
        const auto [at, fault] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The bound of 2 to the 63rd comes before the cast, because casting a double outside the
        // range of int64 is undefined.
        if (fault != std::errc{} || at != text.data() + text.size() || !std::isfinite(number) ||
            std::trunc(number) != number || std::fabs(number) >= 0x1p63) {
            return Error(fmt::format("{} is not a whole number", text));
        }
        whole = static_cast<std::int64_t>(number);
    }
    const auto [low, high] =
        kind == ValueKind::int16
            ? std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()}
        : kind == ValueKind::int32
            ? std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()}
            : std::pair{std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max()};
    // The value is read as 64 bits whatever the column, and narrowed only by this test: 40000
    // passes for int32 and is refused for int16, whose highest value is 32767.
    if (whole < low || whole > high) {
        return Error(fmt::format("{} is beyond {}", text, DescribeKind(kind)));
    }
    return whole;
}

// A scalar's value as its column holds it.
Status Convert(JsonShape shape, std::string text, ValueKind kind, FieldValue& field) {
    // JSON null does not come this far, as Store turns it into NULL first. A text column takes any
    // scalar as its text, so the number 150 becomes "150"; the other scalar kinds insist on the
    // matching JSON shape.
    switch (kind) {
        case ValueKind::text:
            field = std::move(text);
            return kOk;
        case ValueKind::date:
            if (shape != JsonShape::string || !IsDateText(text)) {
                return shape == JsonShape::string ? Error(fmt::format("{} is not a date", text))
                                                  : ShapeMismatch(shape, "a date string");
            }
            field = std::move(text);
            return kOk;
        case ValueKind::timestamptz: {
            if (shape != JsonShape::string) {
                return ShapeMismatch(shape, "a date-time string");
            }
            Result<std::chrono::system_clock::time_point> instant = ParseInsightsDateTime(text);
            if (!instant) {
                return instant.error();
            }
            field = Stamp{*instant};
            return kOk;
        }
        case ValueKind::int16:
        case ValueKind::int32:
        case ValueKind::int64: {
            if (shape != JsonShape::number) {
                return ShapeMismatch(shape, "a number");
            }
            Result<std::int64_t> whole = WholeNumber(text, kind);
            if (!whole) {
                return whole.error();
            }
            // The three integer kinds are all held as int64 in the row.
            field = *whole;
            return kOk;
        }
        case ValueKind::float8: {
            double number = 0;
            const auto [end, failure] =
                std::from_chars(text.data(), text.data() + text.size(), number);
            // The shape is tested as well as the text, so the string "1.5" is refused although its
            // characters would read as a number.
            if (shape != JsonShape::number || failure != std::errc{} ||
                end != text.data() + text.size()) {
                return ShapeMismatch(shape, "a number");
            }
            field = number;
            return kOk;
        }
        case ValueKind::boolean:
            if (shape != JsonShape::boolean) {
                return ShapeMismatch(shape, "true or false");
            }
            field = std::move(text);
            return kOk;
        case ValueKind::jsonb:
            // A scalar where an array is declared is kept as the JSON it was.
            field = shape == JsonShape::string ? nlohmann::json(text).dump() : std::move(text);
            return kOk;
        default:
            break;
    }
    return Error(fmt::format("a column of {} is no native column", DescribeKind(kind)));
}

// The columns of a native layout by their item field, with the row every item starts from.
struct NativePlan {
    const Layout* layout = nullptr;
    std::unordered_map<std::string, std::size_t> columns;  // field path to member
    Row first_row;  // NULL in every column, row stamps unset, path values given
};

NativePlan MakePlan(const Layout& layout, const RawResponse& response) {
    NativePlan plan{.layout = &layout, .columns = {}, .first_row = {}};
    // Each member adds exactly one value to the row, so an index in the layout's members is also
    // the index in a row's values. Skipping one without adding a value would shift every later
    // column.
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        const Member& member = layout.members[i];
        if (member.kind == ValueKind::instant) {
            plan.first_row.values.emplace_back(Stamp{});
            continue;
        }
        plan.first_row.values.emplace_back(std::monostate{});
        const std::string_view field = member.source_key;
        // A source key in braces names a value of the request's path: "{id}" looks for id. The
        // value is put in the starting row as given, and the member gets no entry in `columns`, so
        // a field in the item cannot overwrite it. Without a matching path value the column stays
        // NULL.
        if (field.size() > 2 && field.front() == '{' && field.back() == '}') {
            for (const auto& [name, value] : response.path_values) {
                if (name == field.substr(1, field.size() - 2)) {
                    plan.first_row.values.back() = value;
                }
            }
            continue;
        }
        // If two members had the same source key, emplace would keep the first and the second
        // would stay NULL.
        plan.columns.emplace(std::string(field), i);
    }
    return plan;
}

// Per item its fields (nested objects by dotted name), and arrays written back as JSON text.
class NativeItems final : public JsonItemFrames {
  public:
    // Each kRowsPerPart rows go to `hand_on` as a part of `service`'s answer, when it is set.
    NativeItems(const NativePlan& plan,
                std::function<void(std::string_view, std::size_t)> named_missing,
                const PartSink& hand_on, const std::string& service)
        : JsonItemFrames(fmt::format("Insights table {}", plan.layout->name)),
          plan_(plan),
          named_missing_(std::move(named_missing)),
          hand_on_(hand_on),
          service_(service) {}

    PackedRows TakeRows() && { return std::move(rows_); }

    // Why a part could not be handed on, which ended the parse.
    const Status& handed_on() const { return handed_on_; }
    // The rows made, those handed on included.
    std::size_t RowsMade() const { return rows_made_; }

  private:
    // A frame within an item.
    struct Frame {
        enum Kind { nested, captured, skipped } kind;
        std::string prefix = {};  // of a nested object's fields: "pairVolumes."
        bool first = true;        // of a captured array or object: no element written yet
        bool object = false;      // a captured object, closed with '}'
    };

    // The whole row is replaced, so no value from the item before can show through where this one
    // lacks a field.
    void StartItem() override { row_ = plan_.first_row; }

    bool ItemKey(std::string& key, std::size_t) override {
        // An empty stack means the item's own fields, which behave like a nested object's without
        // a prefix. ItemOpen and ItemScalar treat it the same way.
        if (frames_.empty()) {
            field_ = key;
            return true;
        }
        switch (frames_.back().kind) {
            case Frame::nested:
                field_ = frames_.back().prefix + key;
                break;
            case Frame::captured:
                CaptureComma();
                captured_ += nlohmann::json(key).dump();
                captured_ += ':';
                // For {"a":1,"b":2} the key a and its value add no comma, the value clears
                // `first`, and the key b then writes the comma before itself.
                frames_.back().first = true;  // the value follows without a comma
                break;
            case Frame::skipped:
                break;
        }
        return true;
    }

    void CaptureComma() {
        Frame& frame = frames_.back();
        if (!frame.first) {
            captured_ += ',';
        }
        frame.first = false;
    }

    bool ItemOpen(JsonShape shape, std::size_t) override {
        const bool object = shape == JsonShape::object;
        const Frame::Kind top = frames_.empty() ? Frame::nested : frames_.back().kind;
        if (top == Frame::nested) {
            // A column of the field's own comes before nesting: such an object is captured whole
            // and its fields are not looked up. Without one, an object lends its name as a prefix,
            // so "x" within "pairVolumes" is looked up as "pairVolumes.x", and an array is
            // skipped.
            if (auto column = plan_.columns.find(field_); column != plan_.columns.end()) {
                capture_member_ = column->second;
                captured_ = object ? "{" : "[";
                frames_.push_back({Frame::captured, {}, true, object});
                return true;
            }
            if (object) {
                frames_.push_back({Frame::nested, field_ + "."});
                return true;
            }
        } else if (top == Frame::captured) {
            // The comma belongs to the enclosing frame, so it is settled before the new frame goes
            // on top.
            CaptureComma();
            captured_ += object ? '{' : '[';
            frames_.push_back({Frame::captured, {}, true, object});
            return true;
        }
        // Everything inside a skipped value is skipped too, and still pushes its frames so that
        // ItemClose pops the right ones.
        frames_.push_back({Frame::skipped});
        return true;
    }

    bool ItemClose(std::size_t) override {
        const Frame closed = std::move(frames_.back());
        frames_.pop_back();
        if (closed.kind == Frame::captured) {
            captured_ += closed.object ? '}' : ']';
            // Only the outermost captured value is stored. Those inside it have merely added their
            // text, and capture_member_ still names the column found when the capture began.
            if (frames_.empty() || frames_.back().kind != Frame::captured) {
                return Store(JsonShape::string, std::move(captured_), capture_member_, true);
            }
        }
        return true;
    }

    bool ItemScalar(JsonShape shape, std::string& text, std::size_t) override {
        const Frame::Kind top = frames_.empty() ? Frame::nested : frames_.back().kind;
        if (top == Frame::nested) {
            if (auto column = plan_.columns.find(field_); column != plan_.columns.end()) {
                return Store(shape, std::move(text), column->second, false);
            }
        } else if (top == Frame::captured) {
            CaptureComma();
            captured_ += shape == JsonShape::string ? nlohmann::json(text).dump() : text;
        }
        return true;
    }

    // The value of a field into its column; a captured array or object goes as its JSON text.
    bool Store(JsonShape shape, std::string text, std::size_t member_index, bool json) {
        const Member& member = plan_.layout->members[member_index];
        FieldValue& field = row_.values[member_index];
        if (shape == JsonShape::none) {
            // A null is accepted here for any column; whether the column allows it is left to
            // FinishItem, which treats a null and an absent field alike.
            field = std::monostate{};
            return true;
        }
        if (json) {
            // Only these two kinds can hold an array or object as text. For the others it is a
            // fault that ends the parse, unlike a missing value, which costs just the one item.
            if (member.kind != ValueKind::jsonb && member.kind != ValueKind::text) {
                return FailItem(fmt::format("field \"{}\": JSON where {} is needed",
                                            member.source_key, DescribeKind(member.kind)));
            }
            field = std::move(text);
            return true;
        }
        if (Status converted = Convert(shape, std::move(text), member.kind, field); !converted) {
            return FailItem(
                fmt::format("field \"{}\": {}", member.source_key, converted.error().text()));
        }
        return true;
    }

    bool FinishItem() override {
        const std::vector<Member>& members = plan_.layout->members;
        for (std::size_t i = 0; i < members.size(); ++i) {
            // An item lacking a required value is left out and the parse goes on, and only its
            // first such column is named. Row stamps do not count as missing, since they start as
            // an unset Stamp and not as NULL.
            if (!members[i].nullable && std::holds_alternative<std::monostate>(row_.values[i])) {
                named_missing_(members[i].source_key, ItemCount());
                return true;
            }
        }
        rows_.Add(row_);
        ++rows_made_;
        if (hand_on_ && rows_.size() >= kRowsPerPart) {
            ParsedResponse part{.service = service_};
            part.rows.push_back(LayoutRows{plan_.layout, std::move(rows_)});
            // A fresh object takes the place of the rows just moved out, so that the next part
            // starts empty.
            rows_ = PackedRows{};
            handed_on_ = hand_on_(std::move(part));
            return handed_on_.ok();
        }
        return true;
    }

    // The plan, the sink and the service name are held by reference, so they must outlive this
    // object.
    const NativePlan& plan_;
    std::function<void(std::string_view, std::size_t)> named_missing_;
    std::vector<Frame> frames_;  // within the item; none for its own fields
    std::string field_;          // the dotted name of the field whose value comes next
    std::string captured_;
    std::size_t capture_member_ = 0;
    Row row_;
    PackedRows rows_;
    const PartSink& hand_on_;
    const std::string& service_;
    Status handed_on_ = kOk;
    std::size_t rows_made_ = 0;
};

}  // namespace

bool IsNativeResponse(const RawResponse& response) {
    // The dot must follow the schema name directly, so a longer name that merely begins with it
    // does not match. The size test comes before the index and turns away the bare schema name.
    return response.tag.dataset.starts_with(kNativeSchema) &&
           response.tag.dataset.size() > kNativeSchema.size() &&
           response.tag.dataset[kNativeSchema.size()] == '.';
}

Result<ParsedResponse> NativeReader::Read(RawResponse response, const PartSink& hand_on) {
    const Layout* layout = FindNativeLayout(response.tag.dataset);
    if (layout == nullptr) {
        return Error(fmt::format("{} is no native table", response.tag.dataset));
    }
    const NativePlan plan = MakePlan(*layout, response);
    NativeItems items(
        plan,
        [&](std::string_view field, std::size_t item) {
            NameMissingValue(layout->name, field, item);
        },
        hand_on, response.service);
    // Only the body is moved out: `items` still refers to response.service, and it is needed again
    // for the result.
    if (Status parsed = items.Parse(std::move(response.body)); !parsed) {
        return items.handed_on().ok() ? parsed.error() : items.handed_on().error();
    }
    LayoutRows read{layout, std::move(items).TakeRows()};
    // The count includes rows that already went out in parts, so it can exceed the rows returned
    // here. Items left out for a missing value are not in it.
    ParsedResponse made{.service = response.service, .item_count = items.RowsMade()};
    made.rows.push_back(std::move(read));
    return made;
}

void NativeReader::NameMissingValue(std::string_view table, std::string_view field,
                                    std::size_t item) {
    // Held through both the insert and the write, so of several threads that meet the same gap
    // only one writes the line.
    std::lock_guard lock(named_lock_);
    // The key is table and field without the item, so repeats of the same gap stay silent and the
    // line gives the number of the item that showed it first.
    if (!named_.insert(fmt::format("{} {}", table, field)).second) {
        return;
    }
    const std::string line = fmt::format(
        "{} item {}: \"{}\" is null or missing where the column takes no NULL: the item is not "
        "stored",
        table, item, field);
    WriteNoticeLine(*notices_, line);
}

}  // namespace tarnwick
