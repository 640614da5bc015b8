#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

// Names of the query parameters that carry the start and end of a date-time range.
struct RangeQueryParams {
    std::string From;
    std::string To;
};

// One service the program can copy: its message types and how its range is requested.
struct ServiceConfig {
    std::vector<std::string> Messages;
    bool IsDateTimeRangeBased = false;
    tarnwick::RangeQueryParams RangeQueryParams;
};

// Service name (case-sensitive) to its entry.
using ServiceCatalogue = std::map<std::string, ServiceConfig>;

// The fixed catalogue of the 22 supported services, built once and never changed.
const ServiceCatalogue& BmrsServices();

}  // namespace tarnwick
