/*
 * Reads the text of command-line options into typed values and builds the Option records that
 * describe them. ParseValue picks a parser by ValueKind and fills the one member of OptionValue
 * that belongs to that kind. A function from BindTo later copies the same member into the caller's
 * field, so an option's kind and the type of its bound field have to agree. The builders differ in
 * which of the required, waived and default members they fill.
 */
#include "app/option.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "app/relative_day.hpp"
#include "model/time/layouts.hpp"

namespace tarnwick::cli {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal digits with an optional sign; other forms are parse errors.
Result<OptionValue> ParseInt64(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return Error("parse error");
    }
    // Checking each character before the conversion refuses "+-5": with its plus dropped below, it
    // would otherwise be read as -5.
    for (char c : digits) {
        if (!IsDigit(c)) {
            return Error("parse error");
        }
    }
    // std::from_chars takes a leading minus but no plus, so "+42" is passed on as "42" and "-42"
    // as it is. Reading front() is fine here, since text without digits has already been refused.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
    // 9223372036854775808 ends here, one above the largest value, while -9223372036854775808 still
    // fits.
    if (failure == std::errc::result_out_of_range) {
        return Error("value out of range");
    }
    if (failure != std::errc() || end != number.data() + number.size()) {
        return Error("parse error");
    }
    return OptionValue::Number(value);
}

// Only these exact spellings count: "yes" or "tRUE" is a parse error, and so is empty text.
Result<OptionValue> ParseFlag(std::string_view text) {
    for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
        if (text == yes) {
            return OptionValue::Flag(true);
        }
    }
    for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
        if (text == no) {
            return OptionValue::Flag(false);
        }
    }
    return Error("parse error");
}

}  // namespace

// Each of these four makers sets one member and leaves the others at their defaults, so reading
// the wrong member gives an empty or zero value instead of an error.
OptionValue OptionValue::Text(std::string text) {
    OptionValue value;
    value.text = std::move(text);
    return value;
}

OptionValue OptionValue::Number(std::int64_t number) {
    OptionValue value;
    value.number = number;
    return value;
}

OptionValue OptionValue::Date(std::chrono::sys_seconds date) {
    OptionValue value;
    value.date = date;
    return value;
}

OptionValue OptionValue::Flag(bool on) {
    OptionValue value;
    value.on = on;
    return value;
}

// The returned function holds a reference to the field, not a copy. The field must outlive every
// call and stay where it is: after its struct is copied or moved, values still go to the old one.
std::function<void(const OptionValue&)> BindTo(std::string& field) {
    return [&field](const OptionValue& value) { field = value.text; };
}

std::function<void(const OptionValue&)> BindTo(std::int64_t& field) {
    return [&field](const OptionValue& value) { field = value.number; };
}

std::function<void(const OptionValue&)> BindTo(bool& field) {
    return [&field](const OptionValue& value) { field = value.on; };
}

// An option without choices accepts any text; otherwise the match is exact, including case.
Status CheckChoice(const Option& option, std::string_view text) {
    if (option.choices.empty() ||
        std::find(option.choices.begin(), option.choices.end(), text) != option.choices.end()) {
        return kOk;
    }
    // There is at least one choice here, as an empty list returned above. Three choices a, b and c
    // are listed as "a, b or c", two as "a or b".
    std::string listed = option.choices.front();
    for (std::size_t i = 1; i < option.choices.size(); ++i) {
        listed += (i + 1 == option.choices.size() ? " or " : ", ") + option.choices[i];
    }
    return Error(fmt::format("must be {}", listed));
}

Result<OptionValue> ParseValue(ValueKind kind, std::string_view text) {
    // The system clock may tick finer than a second, so the instant is rounded down to the whole
    // seconds that the other overload takes.
    return ParseValue(kind, text,
                      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

Result<OptionValue> ParseValue(ValueKind kind, std::string_view text,
                               std::chrono::sys_seconds now) {
    switch (kind) {
        case ValueKind::text:
            return OptionValue::Text(std::string(text));
        case ValueKind::int64:
            return ParseInt64(text);
        case ValueKind::date: {
            // The words for relative days are tried first; only text that is neither goes to the
            // date parser, whose error is then the one reported.
            if (auto day = RelativeDay(text, now)) {
                return OptionValue::Date(*day);
            }
            Result<Instant> date = ParseCommandLineDate(text);
            if (!date) {
                return date.error();
            }
            return OptionValue::Date(date->seconds);
        }
        case ValueKind::flag:
            return ParseFlag(text);
    }
    // Reached only by a kind outside the enumerators, since each case above returns.
    return Error("parse error");
}

// "use `KEY` here" gives "KEY". A lone backquote has no partner and gives "", as does an empty
// pair.
std::string ValueName(std::string_view usage) {
    std::size_t open = usage.find('`');
    if (open == std::string_view::npos) {
        return "";
    }
    std::size_t close = usage.find('`', open + 1);
    if (close == std::string_view::npos) {
        return "";
    }
    return std::string(usage.substr(open + 1, close - open - 1));
}

std::string UsageWithoutBackquotes(std::string_view usage) {
    std::string name = ValueName(usage);
    std::string text(usage);
    // An empty name has two causes: no pair at all, where the text stays as it is, or the pair
    // "``", which still has to be removed. Past this check both backquotes exist, so neither
    // position below is npos.
    if (name.empty() && text.find("``") == std::string::npos) {
        return text;
    }
    std::size_t open = text.find('`');
    std::size_t close = text.find('`', open + 1);
    // The later backquote goes first; erasing the opening one would shift the closing one a place
    // to the left.
    text.erase(close, 1);
    text.erase(open, 1);
    return text;
}

// Has no default, so its destination receives nothing until a value is given.
Option RequiredOption(std::string name, std::string alias, ValueKind kind, std::string usage,
                      Destination destination, std::function<bool()> waived) {
    return Option{.name = std::move(name),
                  .alias = std::move(alias),
                  .kind = kind,
                  .usage = std::move(usage),
                  .required = true,
                  .waived = std::move(waived),
                  .default_value = std::nullopt,
                  .default_text = "",
                  .destination = std::move(destination),
                  .choices = {}};
}

Option OptionWithDefault(std::string name, std::string alias, std::string usage, OptionValue value,
                         std::string text, ValueKind kind, Destination destination,
                         std::vector<std::string> choices) {
    return Option{.name = std::move(name),
                  .alias = std::move(alias),
                  .kind = kind,
                  .usage = std::move(usage),
                  .required = false,
                  .waived = nullptr,
                  .default_value = std::move(value),
                  .default_text = std::move(text),
                  .destination = std::move(destination),
                  .choices = std::move(choices)};
}

Option TextWithDefault(std::string name, std::string alias, std::string usage, std::string value,
                       Destination destination, std::vector<std::string> choices) {
    // `value` is copied both times on purpose of order: the arguments are evaluated in no fixed
    // sequence, and moving it into one could leave the other empty.
    return OptionWithDefault(std::move(name), std::move(alias), std::move(usage),
                             OptionValue::Text(value), value, ValueKind::text,
                             std::move(destination), std::move(choices));
}

Option NumberWithDefault(std::string name, std::string alias, std::string usage, std::int64_t value,
                         Destination destination) {
    // The help text is made from the same number as the default, so the two cannot differ.
    return OptionWithDefault(std::move(name), std::move(alias), std::move(usage),
                             OptionValue::Number(value), std::to_string(value), ValueKind::int64,
                             std::move(destination));
}

// Carries no default value, so a field bound to it keeps its initial value when the flag is
// absent.
Option FlagOption(std::string name, std::string alias, std::string usage, Destination destination) {
    return Option{.name = std::move(name),
                  .alias = std::move(alias),
                  .kind = ValueKind::flag,
                  .usage = std::move(usage),
                  .required = false,
                  .waived = nullptr,
                  .default_value = std::nullopt,
                  .default_text = "",
                  .destination = std::move(destination),
                  .choices = {}};
}

}  // namespace tarnwick::cli
