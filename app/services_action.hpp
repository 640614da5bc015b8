#pragma once

#include <string>

#include "model/bmrs_services.hpp"

namespace tarnwick {

// One line per catalogue entry, in the catalogue's order: "Name: 'BOD' Messages: [BOD]\n".
std::string FormatServiceListing(const ServiceCatalogue& catalogue);

// The `services` command: writes the listing to standard output and ends the process with
// status 0, writing nothing more.
[[noreturn]] void ListServicesAndExit(const ServiceCatalogue& catalogue);

// `services --tables insights`: the native datasets, one line each (code, table, what it holds).
[[noreturn]] void ListNativeDatasetsAndExit();

}  // namespace tarnwick
