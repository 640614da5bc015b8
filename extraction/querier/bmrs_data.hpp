#pragma once

#include <string>

namespace tarnwick {

// One raw BMRS response: the service it was requested for and its whole, plain body.
struct BMRSData {
    std::string Service;
    std::string Data;
};

}  // namespace tarnwick
