/*
 * Gathers the record layouts from three catalogues into one list in a fixed order and finds them
 * by record type. The list is built on the first call of AllLayouts and never changes afterwards,
 * so references and pointers to its layouts stay valid while the program runs.
 */
#include "model/registry.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "model/layout_builder.hpp"

namespace tarnwick {

namespace {

// This list decides both order and membership: a catalogue layout not named here is left out, and
// FindLayout returns null for it.
constexpr std::array<std::string_view, 52> kRegistryOrder = {
    "BOALF", "BOD",  "DISAG", "FOU2T14D", "FOU2T52W", "FREQ",     "FUELHH",  "FUELINST", "DAI",
    "DAID",  "DAIG", "INDO",  "INDOD",    "ITSDO",    "MDP",      "MDV",     "DAM",      "MEL",
    "MID",   "MIL",  "MNZT",  "MZT",      "NDB",      "DANF",     "DSN",     "WN",       "NDO",
    "NDZ",   "BSAD", "NONBM", "DSM",      "OCNMFD2",  "WM",       "OCNMFW2", "PN",       "QAS",
    "QPN",   "RDRE", "RDRI",  "RURE",     "RURI",     "SEL",      "SIL",     "SOSO",     "SYSWARN",
    "TEMP",  "DATF", "DST",   "WT",       "UOU2T14D", "UOU2T52W", "WINDFOR",
};

std::vector<Layout> BuildRegistry() {
    std::vector<Layout> catalogue = BmUnitLayouts();
    for (auto more : {SystemAndMarketLayouts(), ForecastLayouts()}) {
        catalogue.insert(catalogue.end(), more.begin(), more.end());
    }
    std::vector<Layout> ordered;
    ordered.reserve(kRegistryOrder.size());
    for (std::string_view name : kRegistryOrder) {
        for (Layout& layout : catalogue) {
            if (layout.name == name) {
                // Moving is enough because each name is listed once, so no later search needs this
                // layout again.
                ordered.push_back(std::move(layout));
                break;
            }
        }
        // The catalogues are fixed data: a name without its layout is a defect of this build.
        if (ordered.empty() || ordered.back().name != name) {
            std::fprintf(stderr, "record layout %.*s is not declared\n",
                         static_cast<int>(name.size()), name.data());
            std::abort();
        }
    }
    return ordered;
}

}  // namespace

const std::vector<Layout>& AllLayouts() {
    static const std::vector<Layout> layouts = BuildRegistry();
    return layouts;
}

const Layout* FindLayout(std::string_view record_type) {
    // The comparison is exact, including letter case, so "bod" does not find "BOD".
    for (const Layout& layout : AllLayouts()) {
        if (layout.name == record_type) {
            return &layout;
        }
    }
    return nullptr;
}

}  // namespace tarnwick
