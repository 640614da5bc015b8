/*
 * Builds the JSON text of a day of BOD items for a range of settlement periods, with values
 * computed from the period, unit and pair numbers, so equal arguments give equal text. Unit names
 * are made once, then the items are written period by period, unit by unit and pair by pair into
 * one string. The item count clamps the range to the day just as the body does, so the two agree,
 * and the body uses that count to reserve its memory.
 */
#include "bench/insights_bod_day.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"

namespace tarnwick::bench {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 10> kStations = {"DRAXX", "RATS", "WBURB", "SGRWO", "HOWAO",
                                                        "CNQPS", "FAWN", "PEMB",  "GRAI",  "KEAD"};

// "2024-04-30T23:00:00Z", as the API writes instants.
void AppendInstant(std::string& out, sys_seconds instant) {
    const sys_days day = floor<days>(instant);
    // The seconds are written as a fixed 00, so the instant must fall on a whole minute; period
    // starts and ends do.
    const hh_mm_ss time{instant - day};
    fmt::format_to(std::back_inserter(out), "{}T{:02}:{:02}:00Z", DateText(day),
                   time.hours().count(), time.minutes().count());
}

// Unit names in the forms the API sends: transmission ("T_"), embedded ("E_") and supplier
// ("2__") units; the supplier units' national grid name is the BM unit itself.
struct UnitName {
    std::string bm_unit;
    std::string national_grid;
};

// The station repeats after ten units and the number then goes up, so no two units share a name.
// Unit 13 takes station 3 and number 2, and 13 % 4 = 1 gives "T_SGRWO-2"; unit 7 gives
// "2__PEMB001".
UnitName NameOf(int unit) {
    const std::string_view station = kStations[static_cast<std::size_t>(unit) % kStations.size()];
    const int number = unit / static_cast<int>(kStations.size()) + 1;
    switch (unit % 4) {
        case 2:
            return {fmt::format("E_{}-{}", station, number), fmt::format("{}-{}", station, number)};
        case 3: {
            std::string supplier = fmt::format("2__{}{:03}", station, number);
            return {supplier, supplier};
        }
        default:
            return {fmt::format("T_{}-{}", station, number), fmt::format("{}-{}", station, number)};
    }
}

}  // namespace

int SettlementPeriods(sys_days date) {
    // Measured between two local midnights, so a 23-hour day has 46 periods and a 25-hour day 50,
    // not the usual 48.
    return static_cast<int>((GreatBritainMidnight(date + days{1}) - GreatBritainMidnight(date)) /
                            minutes{30});
}

int BodDayItems(sys_days date, int first, int last, BodDayShape shape) {
    // Periods 47 to 50 of a 48-period day count as 2. A range outside the day or reversed comes
    // out at zero or below, and the next line makes it 0.
    const int periods = std::min(last, SettlementPeriods(date)) - std::max(first, 1) + 1;
    return std::max(periods, 0) * shape.units * shape.pairs;
}

std::string BodDayBody(sys_days date, int first, int last, BodDayShape shape) {
    const std::string date_text = DateText(date);
    const sys_seconds midnight = GreatBritainMidnight(date);
    std::vector<UnitName> units;
    for (int unit = 0; unit < shape.units; ++unit) {
        units.push_back(NameOf(unit));
    }
    std::string body = "{\"data\":[";
    body.reserve(static_cast<std::size_t>(BodDayItems(date, first, last, shape)) * 260 + 16);
    bool first_item = true;
    for (int period = std::max(first, 1); period <= std::min(last, SettlementPeriods(date));
         ++period) {
        // Steps run in elapsed time from local midnight, so clock changes need no special case. In
        // summer, period 1 starts at 23:00Z of the day before.
        const sys_seconds from = midnight + minutes{30} * (period - 1);
        for (int unit = 0; unit < shape.units; ++unit) {
            for (int pair = 0; pair < shape.pairs; ++pair) {
                // Pairs 0, 1, 2, 3 become -1, 1, -2, 2, never 0.
                const int pair_id = (pair / 2 + 1) * (pair % 2 == 0 ? -1 : 1);
                // The size runs from 50 to 499 and takes the pair's sign: unit 13 gives 50 + 481 %
                // 450 = 81.
                const int level = (50 + unit * 37 % 450) * (pair_id < 0 ? -1 : 1);
                body += first_item ? "{" : ",{";
                first_item = false;
                fmt::format_to(std::back_inserter(body),
                               "\"dataset\":\"BOD\",\"settlementDate\":\"{}\","
                               "\"settlementPeriod\":{},\"timeFrom\":\"",
                               date_text, period);
                AppendInstant(body, from);
                fmt::format_to(std::back_inserter(body), "\",\"levelFrom\":{},\"timeTo\":\"",
                               level);
                AppendInstant(body, from + minutes{30});
                // Prices as the API writes doubles: whole numbers without a point, the
                // 9999/-9999 of a pair that is not offered, and up to two decimals otherwise.
                if ((unit + pair) % 7 == 0) {
                    fmt::format_to(std::back_inserter(body),
                                   "\",\"levelTo\":{},\"pairId\":{},\"offer\":9999,"
                                   "\"bid\":-9999,",
                                   level, pair_id);
                } else {
                    // Unit 0, period 1, pair 1 gives 104760 % 20000 = 4760, so offer 62.6 and bid
                    // 42.6. The offer stays 20 above the bid.
                    const int cents = (unit * 7919 + period * 104729 + pair * 31) % 20000;
                    fmt::format_to(std::back_inserter(body),
                                   "\",\"levelTo\":{},\"pairId\":{},\"offer\":{},\"bid\":{},",
                                   level, pair_id, (cents + 1500) / 100.0, (cents - 500) / 100.0);
                }
                const UnitName& name = units[static_cast<std::size_t>(unit)];
                fmt::format_to(std::back_inserter(body),
                               "\"nationalGridBmUnit\":\"{}\",\"bmUnit\":\"{}\"}}",
                               name.national_grid, name.bm_unit);
            }
        }
    }
    body += "]}";
    return body;
}

}  // namespace tarnwick::bench
