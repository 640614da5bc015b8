/*
 * Reads a record's text into the date and time types, whose shared reader is compiled here once
 * for each Traits.
 */
#include "model/time/elexon_time.hpp"

namespace tarnwick {

template <class Traits>
Status ElexonValue<Traits>::ReadText(std::string_view text) {
    if (text == "null") {
        instant_ = Instant{};
        return kOk;
    }
    if (Result<Instant> primary = Traits::Parse(text)) {
        instant_ = std::move(primary).value();
        return kOk;
    }
    Result<Instant> zoned = ParseTimestamp(text);
    if (!zoned) {
        // Clears whatever an earlier read left behind.
        instant_ = Instant{};
        return zoned.error();
    }
    instant_ = std::move(zoned).value();
    return kOk;
}

// The header declares these extern, so a new Traits needs its line here too.
template class ElexonValue<ElexonTimeTraits>;
template class ElexonValue<ElexonTimeWithoutSecondsTraits>;
template class ElexonValue<ElexonDateTraits>;
template class ElexonValue<ElexonClockTimeTraits>;

}  // namespace tarnwick
