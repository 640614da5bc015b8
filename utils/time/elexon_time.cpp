/*
 * Implements the JSON and database conversions of ElexonValue once for its four traits. JSON input
 * is stripped of quotes, then tried with the traits' layout and the zoned one; Scan tries only the
 * former.
 */
#include "utils/time/elexon_time.hpp"

namespace tarnwick {
namespace {

// Every double quote at the start and at the end goes, not just one pair; nothing is unescaped.
std::string_view StripQuotes(std::string_view token) {
    const std::size_t first = token.find_first_not_of('"');
    if (first == std::string_view::npos) {
        return {};
    }
    // The last non-quote exists because the first was found; for ""a"" both are at index 2, giving
    // length 1.
    return token.substr(first, token.find_last_not_of('"') - first + 1);
}

// Stores the parsed instant, or the zero value when parsing failed.
Status Store(Result<Instant> parsed, Instant& instant) {
    if (!parsed) {
        instant = Instant{};
        return parsed.error();
    }
    instant = std::move(parsed).value();
    return kOk;
}

}  // namespace

template <class Traits>
Status ElexonValue<Traits>::UnmarshalJSON(std::string_view token) {
    const std::string_view text = StripQuotes(token);
    if (text == "null") {
        instant_ = Instant{};
        return kOk;
    }
    if (Result<Instant> primary = Traits::Parse(text)) {
        instant_ = std::move(primary).value();
        return kOk;
    }
    // The first parse's error is dropped, so a caller sees the zoned layout's error.
    return Store(ParseTimestamp(text), instant_);
}

template <class Traits>
std::string ElexonValue<Traits>::MarshalJSON() const {
    if (!IsSet()) {
        return "null";
    }
    return '"' + Traits::Print(instant_) + '"';
}

template <class Traits>
Status ElexonValue<Traits>::Scan(const ScanSource& source) {
    if (std::holds_alternative<DbNull>(source)) {
        instant_ = Instant{};
        return kOk;
    }
    if (const auto* text = std::get_if<DbText>(&source)) {
        return Store(Traits::Parse(text->text), instant_);
    }
    // Unlike a failed parse, this leaves instant_ as it was.
    return Error(std::string(Traits::kInvalidTypeMessage));
}

// The member templates are defined here, so a new traits type needs its own instantiation line.
template class ElexonValue<ElexonTimeTraits>;
template class ElexonValue<ElexonTimeWithoutSecondsTraits>;
template class ElexonValue<ElexonDateTraits>;
template class ElexonValue<ElexonClockTimeTraits>;

}  // namespace tarnwick
