#include "loading/models/record_decoder.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "loading/models/member_value.hpp"

namespace tarnwick {

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Walks the parser's events: the outer array, one object per record, and per key one value.
// Values under keys that no member has are skipped whole, however deeply nested.
class RecordArrayReader : public nlohmann::json::json_sax_t {
  public:
    explicit RecordArrayReader(const Layout& layout) : layout_(layout) {}

    Result<std::vector<Row>> Finish(bool parsed) && {
        if (error_) {
            return *std::move(error_);
        }
        if (!parsed || where_ != Where::after_array) {
            Fail("the JSON text ended early");
            return *std::move(error_);
        }
        return std::move(rows_);
    }

    bool null() override { return Scalar({JsonValue::Shape::null, "null"}); }
    bool boolean(bool val) override {
        return Scalar({JsonValue::Shape::boolean, val ? "true" : "false"});
    }
    bool number_integer(number_integer_t val) override {
        number_text_ = std::to_string(val);
        return Scalar({JsonValue::Shape::integer, number_text_});
    }
    bool number_unsigned(number_unsigned_t val) override {
        number_text_ = std::to_string(val);
        return Scalar({JsonValue::Shape::unsigned_integer, number_text_, val});
    }
    bool number_float(number_float_t, const string_t& text) override {
        return Scalar({JsonValue::Shape::floating, text});
    }
    bool string(string_t& val) override { return Scalar({JsonValue::Shape::string, val}); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON text"); }

    bool start_object(std::size_t) override {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        switch (where_) {
            case Where::before_array:
                return Fail("expected a JSON array of records, got an object");
            case Where::in_array:
                rows_.push_back(ZeroRow(layout_));
                where_ = Where::in_record;
                return true;
            default:
                return Nested({JsonValue::Shape::object, {}});
        }
    }

    bool key(string_t& val) override {
        if (skip_depth_ == 0) {
            key_ = val;
            member_ = MatchMember(layout_, key_);
        }
        return true;
    }

    bool end_object() override {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        where_ = Where::in_array;
        return true;
    }

    bool start_array(std::size_t) override {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        switch (where_) {
            case Where::before_array:
                where_ = Where::in_array;
                return true;
            case Where::in_array:
                return Fail(fmt::format("record {} is not a JSON object", rows_.size() + 1));
            default:
                return Nested({JsonValue::Shape::array, {}});
        }
    }

    bool end_array() override {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        where_ = Where::after_array;
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::json::exception& cause) override {
        if (!error_) {
            Fail(fmt::format("invalid JSON: {}", cause.what()));
        }
        return false;
    }

  private:
    enum class Where { before_array, in_array, in_record, after_array };

    bool Fail(std::string_view what) {
        error_ = Error(fmt::format("error decoding {} records: {}", layout_.name, what));
        return false;
    }

    bool Scalar(const JsonValue& json) {
        if (skip_depth_ > 0) {
            return true;
        }
        switch (where_) {
            case Where::before_array:
                return Fail("expected a JSON array of records");
            case Where::in_array:
                return Fail(fmt::format("record {} is not a JSON object", rows_.size() + 1));
            default:
                return Store(json);
        }
    }

    // An object or array as a record's value: skipped under an unknown key, else stored (which
    // always fails, since no member kind takes one).
    bool Nested(const JsonValue& json) {
        if (member_ < 0) {
            skip_depth_ = 1;
            return true;
        }
        return Store(json);
    }

    bool Store(const JsonValue& json) {
        if (member_ < 0) {
            return true;
        }
        const Member& member = layout_.members[static_cast<std::size_t>(member_)];
        Status status =
            StoreMemberValue(member, json, rows_.back().values[static_cast<std::size_t>(member_)]);
        if (status) {
            return Fail(fmt::format("record {}, key \"{}\" ({}): {}", rows_.size(), key_,
                                    member.name, status->text()));
        }
        return true;
    }

    const Layout& layout_;
    std::vector<Row> rows_;
    Where where_ = Where::before_array;
    std::size_t skip_depth_ = 0;  // > 0 while inside a value that is being skipped
    std::string key_;             // the record key whose value comes next
    int member_ = -1;             // the member that key fills, or -1
    std::string number_text_;
    std::optional<Error> error_;
};

}  // namespace

int MatchMember(const Layout& layout, std::string_view key) {
    const std::vector<Member>& members = layout.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].json_key == key) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (EqualsIgnoringAsciiCase(members[i].json_key, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Result<std::vector<Row>> DecodeRecords(const Layout& layout, std::string_view json_text) {
    RecordArrayReader reader(layout);
    bool parsed =
        nlohmann::json::sax_parse(json_text.data(), json_text.data() + json_text.size(), &reader);
    return std::move(reader).Finish(parsed);
}

}  // namespace tarnwick
