#pragma once

#include <stop_token>

#include "app/updates/update_service.hpp"

namespace tarnwick {

// One round of the periodic check during a data run: logs "Checking For new version", then the
// newer version or the check's error, then "Done checking new version". A stop request aborts
// the request in flight, and a check cut short that way logs nothing more.
void LogLatestVersion(const UpdateService& updates, std::stop_token stop);

}  // namespace tarnwick
