#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {

// The services that `-s` names: one service, a comma-separated list of them, or "all" (every
// service of the catalogue, in the order `services` lists them). A name given twice is fetched
// once, where it first appears. The first name the catalogue lacks is refused with the message a
// single unknown service gets.
Result<std::vector<std::string>> SelectServices(std::string_view given,
                                                const ServiceCatalogue& catalogue);

}  // namespace tarnwick
