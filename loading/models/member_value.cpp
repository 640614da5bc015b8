/*
 * Checks the shape of one JSON value against the member's kind, then converts and stores it.
 * StoreMemberValue handles text, identities and stamps itself, passes numbers to ReadQuotedNumber
 * and the time kinds to StoreTime, which rebuilds the JSON token for the type's own reader. A
 * wrong shape is refused before `value` is touched.
 */
#include "loading/models/member_value.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "loading/models/quoted_number.hpp"
#include "loading/models/rfc3339.hpp"

namespace tarnwick {

namespace {

// The JSON text of the value, for messages and for the time types' reading.
std::string JsonToken(const JsonValue& json) {
    switch (json.shape) {
        case JsonValue::Shape::string: {
            bool plain = true;
            // These are the characters JSON requires to be escaped. The cast keeps bytes from 0x80
            // up from comparing as negative, and so below 0x20, where char is signed.
            for (char c : json.text) {
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
                    plain = false;
                    break;
                }
            }
            if (plain) {
                std::string token;
                token.reserve(json.text.size() + 2);
                token += '"';
                token += json.text;
                token += '"';
                return token;
            }
            // Escapes the text, so a"b becomes "a\"b". The replace handler substitutes invalid
            // UTF-8, where the default one would throw.
            return nlohmann::json(std::string(json.text))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        case JsonValue::Shape::object:
            return "an object";
        case JsonValue::Shape::array:
            return "an array";
        // Null, booleans and numbers already hold their token as text.
        default:
            return std::string(json.text);
    }
}

Error Mismatch(std::string_view expected, const JsonValue& json) {
    return Error(fmt::format("expected {}, got {}", expected, JsonToken(json)));
}

template <class TimeType>
Status StoreTime(ValueKind kind, const JsonValue& json, FieldValue& value) {
    // For these shapes JsonToken gives words such as "an object", which are not JSON and must not
    // reach UnmarshalJSON.
    if (json.shape == JsonValue::Shape::object || json.shape == JsonValue::Shape::array) {
        return Mismatch(fmt::format("{} text", DescribeKind(kind)), json);
    }
    std::string token = JsonToken(json);
    TimeType time;
    Status status = time.UnmarshalJSON(token);
    value = std::move(time);  // a failed read leaves the unset value, as the type defines
    // A Status tests true when it holds an error. By now `value` has been replaced, even if the
    // read failed.
    if (status) {
        return Error(fmt::format("{} is not {}: {}", token, DescribeKind(kind), status->text()));
    }
    return kOk;
}

}  // namespace

Status StoreMemberValue(const Member& member, const JsonValue& json, FieldValue& value) {
    switch (member.kind) {
        case ValueKind::text:
            // The member keeps what it had: its zero value, or what another key of the same record
            // stored before.
            if (json.shape == JsonValue::Shape::null) {
                return kOk;
            }
            if (json.shape != JsonValue::Shape::string) {
                return Mismatch("a JSON string", json);
            }
            value = std::string(json.text);
            return kOk;

        case ValueKind::float64:
        case ValueKind::float32:
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
        case ValueKind::int64:
            // A bare 12 is refused and so is null; only a quoted "12" goes on to be read as a
            // number.
            if (json.shape != JsonValue::Shape::string) {
                return Mismatch(fmt::format("{} in a JSON string", DescribeKind(member.kind)),
                                json);
            }
            return ReadQuotedNumber(member.kind, json.text, value);

        case ValueKind::identity:
            // The value comes from `unsigned_value`, which is set for this shape alone, so a
            // signed integer, a null or a quoted number is refused.
            if (json.shape != JsonValue::Shape::unsigned_integer) {
                return Mismatch("an unsigned JSON integer", json);
            }
            value = json.unsigned_value;
            return kOk;

        case ValueKind::instant: {
            if (json.shape != JsonValue::Shape::string) {
                return Mismatch("an RFC 3339 date-time string", json);
            }
            auto stamp = ParseRfc3339(json.text);
            // A failed parse returns the parser's own error and leaves `value` as it was.
            if (!stamp) {
                return stamp.error();
            }
            value = Stamp{*stamp};
            return kOk;
        }

        case ValueKind::elexon_time:
            return StoreTime<ElexonTime>(member.kind, json, value);
        case ValueKind::elexon_time_without_seconds:
            return StoreTime<ElexonTimeWithoutSeconds>(member.kind, json, value);
        case ValueKind::elexon_date:
            return StoreTime<ElexonDate>(member.kind, json, value);
        case ValueKind::elexon_clock_time:
            return StoreTime<ElexonClockTime>(member.kind, json, value);
    }
    // Reached only by a kind that has no case above.
    return Error("unknown value kind");
}

}  // namespace tarnwick
