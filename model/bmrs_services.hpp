#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

// Names of the query parameters that carry the start and end of a date-time range.
struct RangeQueryParams {
    std::string from;
    std::string to;
};

// One service the program can copy: its message types and how its range is requested.
struct ServiceConfig {
    std::vector<std::string> messages;
    bool is_date_time_range_based = false;
    tarnwick::RangeQueryParams range_query_params;
};

// Service name (case-sensitive) to its entry.
using ServiceCatalogue = std::map<std::string, ServiceConfig>;

// The fixed catalogue of the 22 supported services, built once and never changed.
const ServiceCatalogue& BmrsServices();

}  // namespace tarnwick
