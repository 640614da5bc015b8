#pragma once

#include <cstdint>
#include <string>

#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The database password, asked without echo once standard input is known to be a console.
Result<std::string> AskDbPassword();

// What `run` and `follow` ask before they start: once standard input is known to be a console,
// the update offer through `updates` (the console raw only for its question), then the database
// password without echo. Without `prompt` the console is never touched: a newer version is only
// logged and the password is left to libpq (empty).
Result<std::string> AskStartupQuestions(const UpdateService& updates, bool prompt);

// Refuses a --parallel outside 1 to kMaxParallelRequests.
Status CheckParallel(std::int64_t parallel);

}  // namespace tarnwick
