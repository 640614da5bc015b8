#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick::cli {

// The kinds of value an option takes; `flag` takes none (it is on when given).
enum class ValueKind { text, int64, date, flag };

// A parsed option value. The member that holds it follows the option's ValueKind: text, a
// signed 64-bit number, a date (midnight UTC) or whether a flag is on.
struct OptionValue {
    std::string text;
    std::int64_t number = 0;
    std::chrono::sys_seconds date{};
    bool on = false;

    static OptionValue Text(std::string text);
    static OptionValue Number(std::int64_t number);
    static OptionValue Date(std::chrono::sys_seconds date);
    static OptionValue Flag(bool on);
};

// One option of a command. Its value is written as "--name value", "-alias value",
// "--name=value" or "-name=value"; a flag is written alone.
struct Option {
    std::string name;
    std::string alias;  // a one-letter second name, or empty
    ValueKind kind = ValueKind::text;
    // Shown in help; a word between backquotes is the name of the value (`KEY`).
    std::string usage;
    bool required = false;
    // Lets a required option be left out, depending on the values given before the check (asked
    // after every given value reached its destination). Empty: always required.
    std::function<bool()> waived;
    // Given to destination whenever the command's options are parsed, before the given values.
    std::optional<OptionValue> default_value;
    std::string default_text;  // shown in help as "(default: ...)"; empty shows nothing
    // Receives the option's value: the default first, then each value given.
    std::function<void(const OptionValue&)> destination;
    // The only values a text option takes; empty: any text.
    std::vector<std::string> choices;
};

// What receives an option's value.
using Destination = std::function<void(const OptionValue&)>;

// An option that must be given, unless `waived` says otherwise.
Option RequiredOption(std::string name, std::string alias, ValueKind kind, std::string usage,
                      Destination destination, std::function<bool()> waived = nullptr);
// An option that has `value` unless given one, shown in help as "(default: `text`)".
Option OptionWithDefault(std::string name, std::string alias, std::string usage, OptionValue value,
                         std::string text, ValueKind kind, Destination destination,
                         std::vector<std::string> choices = {});
Option TextWithDefault(std::string name, std::string alias, std::string usage, std::string value,
                       Destination destination, std::vector<std::string> choices = {});
Option NumberWithDefault(std::string name, std::string alias, std::string usage, std::int64_t value,
                         Destination destination);
// A flag: off unless given.
Option FlagOption(std::string name, std::string alias, std::string usage, Destination destination);

// Destinations that store the value into a field.
std::function<void(const OptionValue&)> BindTo(std::string& field);
std::function<void(const OptionValue&)> BindTo(std::int64_t& field);
std::function<void(const OptionValue&)> BindTo(bool& field);

// Whether `text` is one of the option's choices; the error is the cause of a usage error naming
// the choices ("must be bmrs or insights").
Status CheckChoice(const Option& option, std::string_view text);

// Reads `text` as a value of `kind`; a date is YYYY-MM-DD, midnight UTC, or "today" or
// "yesterday" at the instant `now`. The error is the cause alone ("parse error", "value out of
// range", or the date parser's message).
Result<OptionValue> ParseValue(ValueKind kind, std::string_view text, std::chrono::sys_seconds now);
// As above, "today" and "yesterday" at the present instant.
Result<OptionValue> ParseValue(ValueKind kind, std::string_view text);

// The word between the first pair of backquotes of `usage` ("" when there is none), and the
// usage without its backquotes.
std::string ValueName(std::string_view usage);
std::string UsageWithoutBackquotes(std::string_view usage);

}  // namespace tarnwick::cli
