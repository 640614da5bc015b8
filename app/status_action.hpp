#pragma once

#include "app/cli_args.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `status` command, after its options were parsed: asks for the database password without
// echo (not with NoPasswordPrompt, which leaves it to libpq) and marks the record as asking for
// the report of what the database holds.
Status StatusAction(CliArgs& args);

}  // namespace tarnwick
