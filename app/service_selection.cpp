/*
 * Splits `-s` at its commas and checks each name against the catalogue, giving either the whole
 * selection or an error.
 */
#include "app/service_selection.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tarnwick {

Result<std::vector<std::string>> SelectServices(std::string_view given,
                                                const ServiceCatalogue& catalogue) {
    std::vector<std::string> selected;
    if (given == "all") {
        for (const auto& [name, config] : catalogue) {
            selected.push_back(name);
        }
        return selected;
    }
    while (true) {
        const std::size_t comma = given.find(',');
        const std::string name(given.substr(0, comma));
        // Names are compared as written, without trimming: "A, B" looks up " B", and "A," ends
        // with an empty name.
        if (!catalogue.contains(name)) {
            return Error(fmt::format("service '{}' is not supported", name));
        }
        // Keeps the order of first mention: "B,A,B" selects B, then A.
        if (std::find(selected.begin(), selected.end(), name) == selected.end()) {
            selected.push_back(name);
        }
        if (comma == std::string_view::npos) {
            return selected;
        }
        given.remove_prefix(comma + 1);
    }
}

}  // namespace tarnwick
