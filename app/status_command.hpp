#pragma once

#include <ostream>

#include "loading/connection_settings.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `status` command after its command line was validated: the report of what the database
// `db` holds, written to `out`.
Status ShowLoadStatus(const DbOptions& db, std::ostream& out);

}  // namespace tarnwick
