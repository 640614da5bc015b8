#pragma once

#include "app/run_request.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `status` command, after its options were parsed: the request for the report of what the
// database `db` holds, with the database password asked without echo (not without `prompt`,
// which leaves it to libpq).
Result<StatusRequest> StatusAction(DbOptions db, bool prompt);

}  // namespace tarnwick
