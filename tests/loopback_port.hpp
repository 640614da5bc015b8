#pragma once

#include <string_view>

namespace tarnwick::testing {

// The port of an address such as "http://127.0.0.1:18080", or 0 when it names none. Test builds
// choose their loopback ports when configured, so that two builds can run their tests at once.
inline int PortOfAddress(std::string_view address) {
    auto host_start = address.find("://");
    host_start = host_start == std::string_view::npos ? 0 : host_start + 3;
    const auto colon = address.find(':', host_start);
    if (colon == std::string_view::npos) {
        return 0;
    }
    int port = 0;
    for (auto digit = colon + 1;
         digit < address.size() && address[digit] >= '0' && address[digit] <= '9'; ++digit) {
        port = port * 10 + (address[digit] - '0');
    }
    return port;
}

}  // namespace tarnwick::testing
