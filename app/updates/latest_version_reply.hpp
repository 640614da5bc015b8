#pragma once

#include <string_view>

#include "app/version/version.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The reply of the version query: a JSON object whose member "name" (in any letter case) is the
// latest version. Other members are ignored; a missing "name" leaves Name empty.
Result<LatestVersion> DecodeLatestVersion(std::string_view body);

}  // namespace tarnwick
