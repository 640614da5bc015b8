#pragma once

#include <string>

namespace tarnwick {

// One raw response: the service it was requested for and its whole, plain body.
struct BMRSData {
    std::string Service;
    std::string Data;
    // For an Insights response, the catalogue record type whose dataset the body holds; empty for
    // a BMRS response, whose items name their own record type.
    std::string Dataset = {};
};

}  // namespace tarnwick
