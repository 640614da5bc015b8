#pragma once

#include <string_view>

#include "platform/error.hpp"
#include "support/version/version.hpp"

namespace tarnwick {

// The reply of the version query: a JSON object whose member "name" (in any letter case) is the
// latest version. Other members are ignored; a missing "name" leaves Name empty.
Result<LatestVersion> DecodeLatestVersion(std::string_view body);

}  // namespace tarnwick
