#include "model/member_value.hpp"

#include <string>

#include <fmt/format.h>

#include "model/quoted_number.hpp"
#include "model/rfc3339.hpp"
#include "platform/quote_for_message.hpp"

namespace tarnwick {

namespace {

// The value as messages show it: text quoted, a nested element as an object, a repeated one as
// an array.
std::string Shown(const RecordValue& value) {
    if (value.IsText()) {
        return QuoteForMessage(value.Text(), QuoteEscapes::json);
    }
    return value.IsRecord() ? "an object" : "an array";
}

Error Mismatch(std::string_view expected, const RecordValue& value) {
    return Error(fmt::format("expected {}, got {}", expected, Shown(value)));
}

template <class TimeType>
Status StoreTime(ValueKind kind, std::string_view text, FieldValue& field) {
    TimeType time;
    Status read = time.ReadText(text);
    field = std::move(time);  // a failed read leaves the unset value, as the type defines
    if (!read) {
        return Error(fmt::format("{} is not {}: {}", QuoteForMessage(text, QuoteEscapes::json),
                                 DescribeKind(kind), read.error().text()));
    }
    return kOk;
}

// What a member of the kind expects where the record holds a nested or repeated element. The
// words name JSON whatever the source (XML text, an Insights value): messages keep them as they
// are.
std::string Expected(ValueKind kind) {
    if (IsNumericKind(kind)) {
        return fmt::format("{} in a JSON string", DescribeKind(kind));
    }
    switch (kind) {
        case ValueKind::text:
            return "a JSON string";
        case ValueKind::identity:
            return "an unsigned JSON integer";
        case ValueKind::instant:
            return "an RFC 3339 date-time string";
        default:
            return fmt::format("{} text", DescribeKind(kind));
    }
}

}  // namespace

Status StoreMemberValue(const Member& member, const RecordValue& value, FieldValue& field) {
    if (!value.IsText() || member.kind == ValueKind::identity) {
        return Mismatch(Expected(member.kind), value);
    }
    return StoreMemberText(member, value.Text(), field);
}

Status StoreMemberText(const Member& member, std::string_view text, FieldValue& field) {
    if (IsNumericKind(member.kind)) {
        return ReadQuotedNumber(member.kind, text, field);
    }
    switch (member.kind) {
        case ValueKind::text:
            field = std::string(text);
            return kOk;

        case ValueKind::identity:
            return Error(fmt::format("expected {}, got {}", Expected(member.kind),
                                     QuoteForMessage(text, QuoteEscapes::json)));

        case ValueKind::instant: {
            auto stamp = ParseRfc3339(text);
            if (!stamp) {
                return stamp.error();
            }
            field = Stamp{*stamp};
            return kOk;
        }

        case ValueKind::elexon_time:
            return StoreTime<ElexonTime>(member.kind, text, field);
        case ValueKind::elexon_time_without_seconds:
            return StoreTime<ElexonTimeWithoutSeconds>(member.kind, text, field);
        case ValueKind::elexon_date:
            return StoreTime<ElexonDate>(member.kind, text, field);
        case ValueKind::elexon_clock_time:
            return StoreTime<ElexonClockTime>(member.kind, text, field);
        default:
            break;
    }
    return Error("unknown value kind");
}

}  // namespace tarnwick
