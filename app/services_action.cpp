/*
 * Builds each listing as one string, writes it to standard output and ends the process, so the two
 * exiting functions never return to their caller.
 */
#include "app/services_action.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <cstdlib>

#include "app/native_selection.hpp"

namespace tarnwick {

std::string FormatServiceListing(const ServiceCatalogue& catalogue) {
    std::string listing;
    for (const auto& [name, config] : catalogue) {
        // Messages are joined by spaces: A and B appear as [A B], none as [].
        listing +=
            fmt::format("Name: '{}' Messages: [{}]\n", name, fmt::join(config.messages, " "));
    }
    return listing;
}

void ListServicesAndExit(const ServiceCatalogue& catalogue) {
    std::string listing = FormatServiceListing(catalogue);
    // Write errors of the listing are ignored: the process ends either way.
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    std::fflush(stdout);
    // std::exit does not unwind the stack, so destructors of local objects, here and in the
    // callers, do not run.
    std::exit(0);
}

void ListNativeDatasetsAndExit() {
    std::string listing = FormatNativeListing();
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace tarnwick
