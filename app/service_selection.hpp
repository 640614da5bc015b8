#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The services that `-s` names: one service, a comma-separated list of them, or "all" (every
// service of the catalogue, in the order `services` lists them). A name given twice is fetched
// once, where it first appears. The first name the catalogue lacks is refused with the message a
// single unknown service gets.
Result<std::vector<std::string>> SelectServices(std::string_view given,
                                                const ServiceCatalogue& catalogue);

}  // namespace tarnwick
